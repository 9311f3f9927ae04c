// Inside the ALSA layer: the write loop, on a thread of its own, that feeds
// a configured PCM from the data callback.
#pragma once

#include <memory>

#include "audio/alsa_pcm.h"
#include "audio/output.h"
#include "util/result.h"

namespace tonmira::audio {

// A stream, not yet playing, on the PCM opened for `config` in `format` (the
// callback's sample type) as open_configured_pcm opens it; `chunk` frames
// per data callback. Fails with the code and text of what could not be made.
[[nodiscard]] Result<std::unique_ptr<OutputStream>> build_alsa_stream(
    const StreamConfig& config, snd_pcm_format_t format, snd_pcm_uframes_t chunk,
    DataCallback data, ErrorCallback error);

}  // namespace tonmira::audio
