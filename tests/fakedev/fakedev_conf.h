// The one writer of the alsa-lib configuration that makes the fake playback
// device the default PCM. C++ calls it here; shell and Python through the
// fakedev_conf program (fakedev_conf_main.cc), which writes the same file
// from the device's parameters as text. Use:
//   setenv("ALSA_CONFIG_PATH", write_fakedev_conf(FAKEDEV_PLUGIN, conf, opts).c_str(), 1);
//   snd_config_update_free_global();  // alsa-lib rereads its configuration
// before the next snd_pcm_open in the same process.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

struct FakedevOptions {
  // False writes only the plugin type: the default PCM is then unknown and
  // opening it fails with -ENOENT, as on a machine without a sound card.
  bool default_device = true;
  std::optional<std::string> description;  // the device's hint text

  unsigned channels_min = 1;
  unsigned channels_max = 2;
  std::vector<unsigned> rates{48000};  // exact rates, unless a range is set
  std::optional<unsigned> rate_min;    // continuous range; replaces rates
  std::optional<unsigned> rate_max;
  std::vector<std::string> formats{"FLOAT_LE"};  // ALSA names: "S16_LE", "U16_LE", ...

  std::optional<unsigned> period_min;  // frames; plugin allows 32..16384
  std::optional<unsigned> period_max;
  std::optional<unsigned> periods_min;  // plugin allows 2..64
  std::optional<unsigned> periods_max;

  std::string file;     // every frame written, raw interleaved; empty: none
  std::string playlog;  // "<frame index> <CLOCK_MONOTONIC ns of its play>" per transfer
  bool fast = false;    // consume at once instead of at real-time pace

  std::optional<int> open_error;                     // open fails with -open_error
  std::optional<std::uint64_t> vanish_after_frames;  // then -ENODEV for good
  std::optional<std::uint64_t> jam_after_frames;     // then every write underruns, for good
};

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
// `params` (the plugin's own keys and values, as alsa-lib reads them), or,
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

// The same from typed options.
[[nodiscard]] inline std::string write_fakedev_conf(const std::string& plugin_path,
                                                    const std::string& conf_file,
                                                    const FakedevOptions& o) {
  using fakedev_detail::quoted;
  if (!o.default_device) return write_fakedev_conf(plugin_path, conf_file, std::nullopt);
  std::ostringstream c;
  if (o.description) c << "  hint { show on description " << quoted(*o.description) << " }\n";
  c << "  channels_min " << o.channels_min << "\n  channels_max " << o.channels_max << "\n";
  if (o.rate_min || o.rate_max) {
    if (o.rate_min) c << "  rate_min " << *o.rate_min << "\n";
    if (o.rate_max) c << "  rate_max " << *o.rate_max << "\n";
  } else {
    c << "  rates [";
    for (unsigned r : o.rates) c << " " << r;
    c << " ]\n";
  }
  c << "  formats [";
  for (const auto& f : o.formats) c << " " << quoted(f);
  c << " ]\n";
  if (o.period_min) c << "  period_min " << *o.period_min << "\n";
  if (o.period_max) c << "  period_max " << *o.period_max << "\n";
  if (o.periods_min) c << "  periods_min " << *o.periods_min << "\n";
  if (o.periods_max) c << "  periods_max " << *o.periods_max << "\n";
  if (!o.file.empty()) c << "  file " << quoted(o.file) << "\n";
  if (!o.playlog.empty()) c << "  playlog " << quoted(o.playlog) << "\n";
  c << "  pace " << (o.fast ? "\"fast\"" : "\"realtime\"") << "\n";
  if (o.open_error) c << "  open_error " << *o.open_error << "\n";
  if (o.vanish_after_frames) c << "  vanish_after_frames " << *o.vanish_after_frames << "\n";
  if (o.jam_after_frames) c << "  jam_after_frames " << *o.jam_after_frames << "\n";
  return write_fakedev_conf(plugin_path, conf_file, c.str());
}
