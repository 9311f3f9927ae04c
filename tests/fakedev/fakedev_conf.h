// The one writer of the alsa-lib configuration that makes the fake playback
// device the default PCM. C++ calls it here; shell and Python through the
// fakedev_conf program (fakedev_conf_main.cc), which writes the same file
// from the device's parameters as text. Use:
//   setenv("ALSA_CONFIG_PATH", write_fakedev_conf(FAKEDEV_PLUGIN, conf, params).c_str(), 1);
//   snd_config_update_free_global();  // alsa-lib rereads its configuration
// before the next snd_pcm_open in the same process.
#pragma once

#include <fstream>
#include <optional>
#include <string>
#include <string_view>

// The fake device's common shapes, by name, for every test, bench and
// script that needs no other: F32 at one rate and channel count, at
// real-time pace. A caller adds what is its own (a file, a playlog, a
// failure).
struct FakedevShape {
  const char* name;
  unsigned channels;
  unsigned rate;
};
inline constexpr FakedevShape FAKEDEV_SHAPES[] = {
    {"stereo48k", 2, 48000},   // the device of the window's own tests
    {"mono192k", 1, 192000},   // what the program picks through a sound server
};

[[nodiscard]] inline const FakedevShape* fakedev_shape(std::string_view name) {
  for (const auto& shape : FAKEDEV_SHAPES) {
    if (name == shape.name) return &shape;
  }
  return nullptr;
}

[[nodiscard]] inline std::string fakedev_params(const FakedevShape& shape) {
  const std::string channels = std::to_string(shape.channels);
  return "channels_min " + channels + " channels_max " + channels + " rates [ " +
         std::to_string(shape.rate) + " ] formats [ \"FLOAT_LE\" ]";
}

namespace fakedev_detail {

inline std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

inline bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

inline constexpr const char* SYSTEM_CONF = "/usr/share/alsa/alsa.conf";

}  // namespace fakedev_detail

// Writes conf_file, in which the default PCM is the fake device with
// `params` (the plugin's keys and values, as alsa-lib reads them; fakedev.cc
// lists them where it parses them), or,
// with no params, in which the plugin is known but no default PCM is; and
// returns the value for ALSA_CONFIG_PATH, which keeps the standard
// definitions ahead of ours. An empty string if the file could not be
// written.
[[nodiscard]] inline std::string write_fakedev_conf(const std::string& plugin_path,
                                                    const std::string& conf_file,
                                                    const std::optional<std::string>& params) {
  using fakedev_detail::quoted;
  std::string text = "pcm_type.fakedev { lib " + quoted(plugin_path) + " }\n";
  if (params) text += "pcm.!default {\n  type fakedev\n  " + *params + "\n}\n";
  if (!fakedev_detail::write_file(conf_file, text)) return {};
  return std::string(fakedev_detail::SYSTEM_CONF) + ":" + conf_file;
}

// A configuration without even the standard definitions: no default device
// at all. Returns the value for ALSA_CONFIG_PATH, or an empty string.
[[nodiscard]] inline std::string write_no_device_conf(const std::string& conf_file) {
  if (!fakedev_detail::write_file(conf_file, "# no devices at all\n")) return {};
  return conf_file;
}
