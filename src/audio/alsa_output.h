// The ALSA implementation of the audio output interface, on the "default"
// playback PCM. Only the ALSA layer behind it (the alsa_* files) includes
// alsa-lib; the rest of the program sees output.h.
#pragma once

#include <memory>

#include "audio/output.h"

namespace tonmira::audio {

// Null when ALSA reports that no default device exists (no card, unknown
// PCM). A device that exists but cannot be opened (busy, server down) is
// returned, and its queries fail with ALSA's text.
std::unique_ptr<OutputDevice> default_output_device();

// alsa-lib prints diagnostics of its own on stderr; our console output is
// only the program's own lines, so this silences them for the process.
void silence_library_diagnostics();

}  // namespace tonmira::audio
