// The output stream of the tone: its data callback pulls one generator
// sample per frame, converts it once and copies it to every channel.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "audio/output.h"
#include "tone/tone_state.h"
#include "util/result.h"

namespace tonmira::tone {

// Device values of a generator sample, in single precision: clamped to
// [-1, 1], scaled, truncated toward zero. 0.0 maps to 32767 in U16.
std::int16_t to_i16(float s);
std::uint16_t to_u16(float s);

// Runs on the audio thread: locks the record for the whole buffer, never
// allocates or prints. An unusable record gives silence and leaves the
// generator where it is. The first buffer of a restarted burst asks the
// stream to drop what is still queued, so that the new tone is not heard
// late behind the end of the old one.
audio::Fill fill_output_buffer(SharedTone& tone, unsigned channels, std::span<float> buffer);
audio::Fill fill_output_buffer(SharedTone& tone, unsigned channels, std::span<std::int16_t> buffer);
audio::Fill fill_output_buffer(SharedTone& tone, unsigned channels,
                               std::span<std::uint16_t> buffer);

// Writes "audio stream error: {}\n" on stderr; nothing else.
void report_stream_error(const char* message);

// Builds, but does not start, a stream of the given sample type whose data
// callback holds `tone` and fills every channel of the config. On failure
// `tone` has been released.
[[nodiscard]] Result<std::unique_ptr<audio::OutputStream>> build_tone_stream(
    audio::OutputDevice& device, const audio::StreamConfig& config, audio::SampleFormat format,
    ToneRef tone);

}  // namespace tonmira::tone
