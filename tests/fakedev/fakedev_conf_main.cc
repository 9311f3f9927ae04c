// The configuration's writer for shell and Python (fakedev_conf.h):
//   fakedev_conf PLUGIN CONF_FILE [PARAMS]
//       the fake device with PARAMS ("channels_min 2 rates [ 48000 ] ..."),
//       or without them, the plugin known but no default PCM;
//   fakedev_conf --shape NAME PLUGIN CONF_FILE [PARAMS]
//       the named shape's parameters, then PARAMS;
//   fakedev_conf --no-device CONF_FILE
//       no device at all.
// Each prints the value for ALSA_CONFIG_PATH.
//   fakedev_conf --shape-frames NAME
//       prints the shape's "CHANNELS RATE", for those who read its file.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "fakedev_conf.h"

namespace {

int usage(const char* self) {
  std::fprintf(stderr,
               "usage: %s [--shape NAME] PLUGIN CONF_FILE [PARAMS] | --no-device CONF_FILE"
               " | --shape-frames NAME\n",
               self);
  return 2;
}

const FakedevShape* shape_or_complain(const char* self, const char* name) {
  const FakedevShape* shape = fakedev_shape(name);
  if (!shape) {
    std::fprintf(stderr, "%s: no shape %s; the shapes are:", self, name);
    for (const auto& s : FAKEDEV_SHAPES) std::fprintf(stderr, " %s", s.name);
    std::fprintf(stderr, "\n");
  }
  return shape;
}

}  // namespace

int main(int argc, char** argv) {
  const char* self = argv[0];
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--shape-frames") {
    if (argc != 3) return usage(self);
    const FakedevShape* shape = shape_or_complain(self, argv[2]);
    if (!shape) return 2;
    std::printf("%u %u\n", shape->channels, shape->rate);
    return 0;
  }

  std::string path;
  const char* conf_file = nullptr;
  if (first == "--no-device") {
    if (argc != 3) return usage(self);
    conf_file = argv[2];
    path = write_no_device_conf(conf_file);
  } else {
    std::optional<std::string> params;
    int next = 1;
    if (first == "--shape") {
      if (argc < 5 || argc > 6) return usage(self);
      const FakedevShape* shape = shape_or_complain(self, argv[2]);
      if (!shape) return 2;
      params = fakedev_params(*shape);
      next = 3;
    } else if (argc < 3 || argc > 4) {
      return usage(self);
    }
    if (argc == next + 3) params = params.value_or("") + " " + argv[next + 2];
    conf_file = argv[next + 1];
    path = write_fakedev_conf(argv[next], conf_file, params);
  }
  if (path.empty()) {
    std::fprintf(stderr, "%s: cannot write %s\n", self, conf_file);
    return 1;
  }
  std::printf("%s\n", path.c_str());
  return 0;
}
