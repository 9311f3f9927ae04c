// Inside the ALSA layer: the write loop, on a thread of its own, that feeds
// a configured PCM from the data callback.
#pragma once

#include <memory>

#include "audio/alsa_pcm.h"
#include "audio/output.h"

namespace tonmira::audio {

// A stream, not yet playing, on `pcm` configured for `config` in the
// callback's sample type and in nonblocking mode; `chunk` frames per data
// callback.
std::unique_ptr<OutputStream> make_alsa_stream(Pcm pcm, const StreamConfig& config,
                                               snd_pcm_uframes_t chunk, DataCallback data,
                                               ErrorCallback error);

}  // namespace tonmira::audio
