// Stages A6 to A10 of activation: the main window with its first title,
// its widget tree and handlers, the 16 ms redraw timer, show, release.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

#include "shell/output_watch.h"
#include "shell/stream_holder.h"
#include "tone/tone_state.h"

namespace tonmira::shell {

// "Tonmira — pure-tone audiogram generator by the Tonmira developers |
// Output SR {} Hz": the title before any tone, and again once a stopped
// output plays again.
std::string first_title(std::uint32_t stream_rate);

// Builds and shows the main window on app (which must be registered). The
// redraw timer keeps the waveform area and the stream alive until the process
// ends, and watches the stream (OutputWatch); everything else dies with the
// window. stream may be null. reopen tells how to open the stream again
// should it stop. Returns the window, owned by GTK, so callers need not
// release it.
GtkWindow* assemble_main_window(GtkApplication* app, const tone::ToneRef& tone,
                                StreamHolder stream, std::uint32_t stream_rate,
                                StreamRecipe reopen = {});

}  // namespace tonmira::shell
