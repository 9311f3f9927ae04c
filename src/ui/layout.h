// The main window's widget tree: a labelled attenuation column per test
// frequency above the waveform view and its time-window slider.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <cstdint>

#include "util/glib_ptr.h"

namespace tonmira::ui {

inline constexpr std::array FREQUENCY_STEPS = std::to_array<std::int32_t>(
    {25,   31,   40,   50,   63,   80,   100,  125,  160,  200,  250,
     315,  400,  500,  630,  800,  1000, 1250, 1600, 2000, 2500, 3150,
     3500, 4000, 5000, 6300, 7000, 8000, 9000, 10000, 11000, 12500, 16000});
inline constexpr std::size_t COLUMN_COUNT = FREQUENCY_STEPS.size();

// The size the window opens with, and its border.
inline constexpr int WINDOW_WIDTH = 980;
inline constexpr int WINDOW_HEIGHT = 900;
inline constexpr int WINDOW_BORDER = 6;

// The widgets that carry behaviour, each held by a counted reference.
struct WindowWidgets {
  std::array<GRef<GtkWidget>, COLUMN_COUNT> column_labels;
  std::array<GRef<GtkWidget>, COLUMN_COUNT> attenuation_sliders;
  GRef<GtkWidget> time_window_slider;
  GRef<GtkWidget> waveform_area;
};

// The live view is asked for a frame this often.
inline constexpr unsigned REDRAW_INTERVAL_MS = 16;

// Builds the tree inside the window, every slider at its start value, and
// gives the window its default size and border. Connects no handler and
// shows nothing.
WindowWidgets build_layout(GtkWindow* window);

}  // namespace tonmira::ui
