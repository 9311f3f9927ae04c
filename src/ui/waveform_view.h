// The waveform view: a dark plot with grid and zero line, the most recent
// samples of the capture ring as one trace scaled to the configured tone
// amplitude, and three caption lines. Runs on the UI thread, inside "draw"
// only; it keeps nothing between draws and never queues a redraw itself.
#pragma once

#include <cairo.h>
#include <gtk/gtk.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "tone/tone_state.h"
#include "ui/layout.h"

namespace tonmira::ui {

// A window never holds more samples than the ring, so this is the ring size.
inline constexpr std::size_t SNAPSHOT_CAPACITY = 32768;
static_assert(SNAPSHOT_CAPACITY == tone::RING_SIZE);

// What one draw copies out of the shared record. 128 KiB: lives on the
// UI thread's stack for the length of one draw.
struct WaveformSnapshot {
  std::array<float, SNAPSHOT_CAPACITY> samples{};  // [0, count): oldest first
  std::size_t count = 0;
  double gain = 0.0;
  double time_window = 0.0;
  std::int32_t frequency_hz = 0;
  std::uint32_t sample_rate = 0;
  bool has_signal = false;  // some slot of the whole ring above 1e-9f
};

// Samples in the displayed window: rate × window rounded half away from
// zero, saturated to unsigned (negative or NaN gives 0), clamped to
// [2, ring_length]. ring_length must be at least 2.
std::size_t window_length(std::uint32_t sample_rate, double time_window,
                          std::size_t ring_length);

// The draw's one critical section: locks the record, copies the window and
// scans the whole ring for activity. No allocation, no drawing. Returns
// false, with `out` untouched, when the record is unusable.
[[nodiscard]] bool take_snapshot(tone::SharedTone& shared, WaveformSnapshot& out);

// The whole draw into a context of the given size. An unusable record gets
// the background layer only.
void render_waveform(cairo_t* cr, int width, int height, tone::SharedTone& shared);

// The "draw" handler; tone_cell is the connection's tone::ToneRef. Always
// FALSE, so later handlers still run.
gboolean draw_waveform(GtkWidget* area, cairo_t* cr, gpointer tone_cell);

// Connects draw_waveform to the waveform area. The connection holds one
// reference to the record until the widget is destroyed.
void attach_waveform_view(const WindowWidgets& widgets, const tone::ToneRef& shared);

}  // namespace tonmira::ui
