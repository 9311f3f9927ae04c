#include "tone/tone_stream.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "audio/sample_types.h"
#include "util/numeric.h"

namespace tonmira::tone {

std::int16_t to_i16(float s) {
  const float clamped = std::clamp(s, -1.0f, 1.0f);
  return saturating_cast<std::int16_t>(clamped * 32767.0f);
}

std::uint16_t to_u16(float s) {
  const float clamped = std::clamp(s, -1.0f, 1.0f);
  return saturating_cast<std::uint16_t>((clamped + 1.0f) * 0.5f * 65535.0f);
}

namespace {

template <class T>
T convert_to(float s) {
  if constexpr (std::is_same_v<T, float>) {
    return s;
  } else if constexpr (std::is_same_v<T, std::int16_t>) {
    return to_i16(s);
  } else {
    return to_u16(s);
  }
}

template <class T>
audio::Fill fill(SharedTone& tone, unsigned channels, std::span<T> buffer) {
  auto guard = tone.lock();
  if (!guard.usable()) {
    std::fill(buffer.begin(), buffer.end(), audio::SampleType<T>::silence);
    return audio::Fill::Append;
  }
  ToneState& state = *guard;
  const bool fresh = std::exchange(state.discard_queued, false);
  const std::size_t step = channels;
  for (std::size_t i = 0; i < buffer.size(); i += step) {
    const T value = convert_to<T>(next_sample(state));
    const std::size_t end = std::min(buffer.size(), i + step);
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(i),
              buffer.begin() + static_cast<std::ptrdiff_t>(end), value);
  }
  return fresh ? audio::Fill::ReplaceQueued : audio::Fill::Append;
}

}  // namespace

audio::Fill fill_output_buffer(SharedTone& tone, unsigned channels, std::span<float> buffer) {
  return fill(tone, channels, buffer);
}
audio::Fill fill_output_buffer(SharedTone& tone, unsigned channels, std::span<std::int16_t> buffer) {
  return fill(tone, channels, buffer);
}
audio::Fill fill_output_buffer(SharedTone& tone, unsigned channels, std::span<std::uint16_t> buffer) {
  return fill(tone, channels, buffer);
}

void report_stream_error(const char* message) {
  std::fprintf(stderr, "audio stream error: %s\n", message);
}

Result<std::unique_ptr<audio::OutputStream>> build_tone_stream(audio::OutputDevice& device,
                                                               const audio::StreamConfig& config,
                                                               audio::SampleFormat format,
                                                               ToneRef tone) {
  const unsigned channels = config.channels;
  audio::DataCallback data;
  const bool known = audio::with_sample_type(format, [&](auto zero) {
    using T = decltype(zero);
    data = audio::SampleCallback<T>(
        [tone, channels](std::span<T> b) { return fill_output_buffer(*tone, channels, b); });
  });
  if (!known) return Error{"Unsupported sample format: " + std::string(audio::format_name(format))};
  tone.reset();  // the callback holds the stream's reference now
  return device.build_stream(config, std::move(data), report_stream_error);
}

}  // namespace tonmira::tone
