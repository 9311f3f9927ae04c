// The device: its name, what it takes, and streams on it.
#include "audio/alsa_output.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "audio/alsa_pcm.h"
#include "audio/alsa_stream.h"
#include "audio/sample_types.h"

namespace tonmira::audio {

namespace {

// Plug devices report up to 10000 channels: the list holds the 32 smallest
// counts a device takes, which is where the choice falls (fewer first).
constexpr unsigned MAX_LISTED_CHANNELS = 32;

// Turns ALSA's lower rate bound into an inclusive one: 44100 with `dir` 1 means just above 44100,
// so 44101 is returned. A failed query gives 0, which goes into the range as it is.
std::uint32_t min_rate_of(const snd_pcm_hw_params_t* hw) {
  unsigned rate = 0;
  int dir = 0;
  if (snd_pcm_hw_params_get_rate_min(hw, &rate, &dir) < 0) return 0;
  return dir > 0 ? rate + 1 : rate;  // an open lower bound excludes `rate`
}

// The mirror of min_rate_of: 48000 with `dir` -1 becomes 47999. The test for `rate > 0` keeps the
// unsigned subtraction from wrapping to the largest value.
std::uint32_t max_rate_of(const snd_pcm_hw_params_t* hw) {
  unsigned rate = 0;
  int dir = 0;
  if (snd_pcm_hw_params_get_rate_max(hw, &rate, &dir) < 0) return 0;
  return dir < 0 && rate > 0 ? rate - 1 : rate;
}

// Keeps no PCM of its own: each query that needs one opens it and closes it on return, so the
// device is not held between calls.
class AlsaDevice final : public OutputDevice {
 public:
  Result<std::string> name() const override {
    if (auto hinted = hinted_description()) return *hinted;
    return card_name();
  }

  // Narrows ALSA's parameter space in steps, from everything to one format to one channel count.
  // Setting a parameter restricts the record it is set on, so each step works on a fresh copy of
  // the wider one; otherwise the first format or count tried would rule out the rest.
  Result<std::vector<SupportedRange>> supported_ranges() const override {
    auto pcm = open_pcm(SND_PCM_NONBLOCK);
    if (!pcm) return std::move(pcm).error();
    auto any = alloc_hw_params();
    if (!any) return std::move(any).error();
    if (int err = snd_pcm_hw_params_any(pcm->get(), any->get()); err < 0) return alsa_error(err);
    auto by_format = alloc_hw_params();
    auto by_channels = alloc_hw_params();
    if (!by_format) return std::move(by_format).error();
    if (!by_channels) return std::move(by_channels).error();

    std::vector<SupportedRange> ranges;
    for (const auto& format : alsa_formats()) {
      if (snd_pcm_hw_params_test_format(pcm->get(), any->get(), format.alsa) != 0) continue;
      snd_pcm_hw_params_copy(by_format->get(), any->get());
      if (snd_pcm_hw_params_set_format(pcm->get(), by_format->get(), format.alsa) < 0) continue;
      unsigned lo = 0;
      unsigned hi = 0;
      if (snd_pcm_hw_params_get_channels_min(by_format->get(), &lo) < 0 ||
          snd_pcm_hw_params_get_channels_max(by_format->get(), &hi) < 0) {
        continue;
      }
      // A device whose smallest count lies above the cap still gets its list.
      hi = std::min(hi, lo + (MAX_LISTED_CHANNELS - 1));
      // With counts 1 to 10000 this tries 1 to 32; with 40 to 64 it tries all 25. A count inside
      // the bounds can still be refused, and is then skipped.
      for (unsigned ch = lo; ch <= hi; ++ch) {
        snd_pcm_hw_params_copy(by_channels->get(), by_format->get());
        if (snd_pcm_hw_params_set_channels(pcm->get(), by_channels->get(), ch) < 0) continue;
        // Read after format and count are both set, so the rates hold for that pair.
        ranges.push_back({static_cast<std::uint16_t>(ch), min_rate_of(by_channels->get()),
                          max_rate_of(by_channels->get()), format.ours});
      }
    }
    return ranges;
  }

  Result<std::unique_ptr<OutputStream>> build_stream(const StreamConfig& config,
                                                     DataCallback data,
                                                     ErrorCallback error) override {
    if (auto checked = check_callbacks(data, error); !checked) return std::move(checked).error();
    // At least one frame, because configure_sw divides by the chunk.
    const snd_pcm_uframes_t chunk = std::max<snd_pcm_uframes_t>(config.callback_frames, 1);
    // Must come before `data` is moved into the stream: the alternative it holds decides the
    // format.
    const snd_pcm_format_t format = std::visit(
        [](auto& callback) { return alsa_format_of(SampleEntry<sample_of<decltype(callback)>>::format); },
        data);
    return build_alsa_stream(config, format, chunk, std::move(data), std::move(error));
  }

 private:
  // Looks through the PCM hints of all cards for PCM_NAME and returns its description on one line,
  // or nothing if there is none or it is empty.
  static std::optional<std::string> hinted_description() {
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints) return std::nullopt;
    std::optional<std::string> found;
    for (void** hint = hints; *hint && !found; ++hint) {
      char* name = snd_device_name_get_hint(*hint, "NAME");
      char* desc = snd_device_name_get_hint(*hint, "DESC");
      if (name && desc && std::strcmp(name, PCM_NAME) == 0 && *desc) {
        std::string text(desc);
        std::replace(text.begin(), text.end(), '\n', ' ');
        found = std::move(text);
      }
      // Both strings are the caller's to free; either may be null, which free accepts.
      std::free(name);
      std::free(desc);
    }
    snd_device_name_free_hint(hints);
    return found;
  }

  // The fallback when no hint describes the PCM: opens it to learn which card is behind it. A PCM
  // that no card backs, as with some plugins, has a negative card number and ends in an error.
  static Result<std::string> card_name() {
    auto pcm = open_pcm(SND_PCM_NONBLOCK);
    if (!pcm) return std::move(pcm).error();
    snd_pcm_info_t* info = nullptr;
    snd_pcm_info_alloca(&info);
    if (int err = snd_pcm_info(pcm->get(), info); err < 0) return alsa_error(err);
    const int card = snd_pcm_info_get_card(info);
    if (card < 0) return Error{"The default device belongs to no card"};
    char* name = nullptr;
    if (int err = snd_card_get_name(card, &name); err < 0) return alsa_error(err);
    std::string text(name);
    std::free(name);
    return text;
  }
};

void ignore_alsa_message(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

// Opens the PCM only as a probe; it is closed again when the `if` ends, before the device object
// is made.
std::unique_ptr<OutputDevice> default_output_device() {
  if (auto pcm = open_pcm(SND_PCM_NONBLOCK); !pcm) {
    const int code = pcm.error().code;
    if (code == ENOENT || code == ENODEV || code == ENXIO) return nullptr;
  }
  return std::make_unique<AlsaDevice>();
}

void silence_library_diagnostics() { snd_lib_error_set_handler(ignore_alsa_message); }

}  // namespace tonmira::audio
