// fakedev_conf PLUGIN CONF_FILE [PARAMS]: write_fakedev_conf for shell and
// Python. PARAMS are the fake device's keys and values as alsa-lib reads
// them ("channels_min 2 rates [ 48000 ] ..."); without them the plugin is
// known but no default PCM is. fakedev_conf --no-device CONF_FILE: no
// device at all. Prints the value for ALSA_CONFIG_PATH.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "fakedev_conf.h"

int main(int argc, char** argv) {
  std::string path;
  if (argc == 3 && std::strcmp(argv[1], "--no-device") == 0) {
    path = write_no_device_conf(argv[2]);
  } else if (argc == 3 || argc == 4) {
    const std::optional<std::string> params =
        argc == 4 ? std::optional<std::string>(argv[3]) : std::nullopt;
    path = write_fakedev_conf(argv[1], argv[2], params);
  } else {
    std::fprintf(stderr, "usage: %s PLUGIN CONF_FILE [PARAMS] | --no-device CONF_FILE\n", argv[0]);
    return 2;
  }
  if (path.empty()) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  std::printf("%s\n", path.c_str());
  return 0;
}
