// The change handlers of the 34 sliders: an attenuation change restarts the
// burst at its column's frequency and renames the window; the time-window
// slider sets the span the waveform view shows. UI thread only.
#pragma once

#include <gtk/gtk.h>

#include "tone/tone_state.h"
#include "ui/layout.h"

namespace tonmira::ui {

// Connects the "value-changed" handlers of the time-window slider and of
// every attenuation slider. Runs no handler itself.
void attach_tone_controls(const WindowWidgets& widgets, const tone::ToneRef& state,
                          GtkWindow* window);

}  // namespace tonmira::ui
