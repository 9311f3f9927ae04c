/*
 * Builds the tone's stream by turning the runtime sample format into a C++ type once, then giving
 * the device a callback typed for it. A format with no matching type is refused before the device
 * is asked for anything.
 */
#include "tone/tone_stream.h"

#include <cstdio>
#include <string>
#include <utility>

#include "audio/sample_types.h"
#include "tone/tone_stream_internal.h"

namespace tonmira::tone {

namespace {

void report_stream_error(const audio::StreamError& error) {
  // The precision bounds the print to the text's own length, so no terminator is needed.
  std::fprintf(stderr, "audio stream error: %.*s\n", static_cast<int>(error.text.size()),
               error.text.data());
}

}  // namespace

Result<std::unique_ptr<audio::OutputStream>> build_tone_stream(audio::OutputDevice& device,
                                                               const audio::StreamConfig& config,
                                                               audio::SampleFormat format,
                                                               ToneRef tone) {
  const unsigned channels = config.channels;
  audio::DataCallback data;
  const bool known = audio::with_sample_type(format, [&](auto entry) {
    using T = typename decltype(entry)::type;
    // tone and channels are captured by value, since the callback outlives this function.
    data = audio::SampleCallback<T>(
        [tone, channels](std::span<T> b) { return fill_output_buffer(*tone, channels, b); });
  });
  if (!known) return Error{"Unsupported sample format: " + std::string(audio::format_name(format))};
  tone.reset();  // the callback holds the stream's reference now
  return device.build_stream(config, std::move(data), report_stream_error);
}

}  // namespace tonmira::tone
