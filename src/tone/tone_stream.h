// The output stream of the tone: its data callback pulls one generator
// sample per frame, converts it once and copies it to every channel.
#pragma once

#include <memory>

#include "audio/output.h"
#include "tone/tone_state.h"
#include "util/result.h"

namespace tonmira::tone {

// Builds, but does not start, a stream of the given sample type whose data
// callback holds `tone` and fills every channel of the config, and whose
// errors print "audio stream error: {}" on stderr. On failure `tone` has
// been released.
[[nodiscard]] Result<std::unique_ptr<audio::OutputStream>> build_tone_stream(
    audio::OutputDevice& device, const audio::StreamConfig& config, audio::SampleFormat format,
    ToneRef tone);

}  // namespace tonmira::tone
