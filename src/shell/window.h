// The main window, once the audio plays: its first title, its widget tree
// and handlers, the 16 ms redraw timer with the output watch, shown.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

#include "shell/output_watch.h"
#include "shell/stream_holder.h"
#include "tone/tone_state.h"

namespace tonmira::shell {

// Builds and shows the main window on app (which must be registered). The
// redraw timer keeps the waveform area and the stream alive until the process
// ends, and watches the stream (OutputWatch); everything else dies with the
// window. stream may be null; reopen opens it again should it stop.
// Returns the window, owned by GTK, so callers need not release it.
GtkWindow* assemble_main_window(GtkApplication* app, const tone::ToneRef& tone,
                                StreamHolder stream, std::uint32_t stream_rate,
                                Reopen reopen = {});

}  // namespace tonmira::shell
