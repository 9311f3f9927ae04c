// The change handlers of the 34 sliders: an attenuation change restarts the
// burst at its column's frequency and renames the window; the time-window
// slider sets the span the waveform view shows. UI thread only.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>

#include "tone/tone_state.h"
#include "ui/gref.h"
#include "ui/layout.h"

namespace tonmira::ui {

// Data of one attenuation slider's handler, released with the slider.
struct ColumnBinding {
  GRef<GtkWidget> label;
  tone::ToneRef state;
  GRef<GtkWindow> window;
  GRef<GtkWidget> view;
  std::size_t index = 0;  // into FREQUENCY_STEPS
};

// Data of the time-window slider's handler, released with the slider.
struct TimeWindowBinding {
  tone::ToneRef state;
  GRef<GtkWidget> view;
};

// Connects the "value-changed" handlers of the time-window slider and of
// every attenuation slider. Runs no handler itself.
void attach_tone_controls(const WindowWidgets& widgets, const tone::ToneRef& state,
                          GtkWindow* window);

// data is a ColumnBinding.
void on_attenuation_changed(GtkRange* slider, gpointer data);
// data is a TimeWindowBinding.
void on_time_window_changed(GtkRange* slider, gpointer data);

}  // namespace tonmira::ui
