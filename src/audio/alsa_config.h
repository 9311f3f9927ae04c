// Inside the ALSA layer: the PCM opened and configured for one stream.
#pragma once

#include "audio/alsa_pcm.h"
#include "audio/output.h"
#include "util/result.h"

namespace tonmira::audio {

// Opens the PCM for `config` in `format`, `chunk` frames per data callback,
// with the device's period and buffer as planned_timing plans them, and
// leaves it in nonblocking mode. Opens from a real-time thread, see on_realtime_thread.
[[nodiscard]] Result<Pcm> open_configured_pcm(const StreamConfig& config, snd_pcm_format_t format,
                                              snd_pcm_uframes_t chunk);

}  // namespace tonmira::audio
