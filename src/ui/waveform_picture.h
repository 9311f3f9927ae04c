// What the waveform view shows, without the keeping: a snapshot of the
// shared record, and the picture's parts drawn from it into any cairo
// context: the plot (background, frame, grid, zero line), the captions and
// notices, and the trace's points. GTK-free; the view (waveform_view.h)
// keeps these parts as layers between draws.
#pragma once

#include <cairo.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tone/tone_state.h"
#include "ui/caption.h"
#include "ui/stop_notice.h"

namespace tonmira::ui {

// A window never holds more samples than the ring, so this is the ring size.
inline constexpr std::size_t SNAPSHOT_CAPACITY = 32768;
static_assert(SNAPSHOT_CAPACITY == tone::RING_SIZE);

// The plot's inset from the view's left and right edges; the trace's first
// column lies there.
inline constexpr double PLOT_MARGIN = 14.0;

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
  tone::OutputStatus output;  // its error NUL-terminated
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

// The tone's peak as drawn, and the zoom that scales it to the plot.
double shown_amplitude(const WaveformSnapshot& snap);
double zoom_for(double amplitude);

// Whether the trace is drawn at all: only while something sounds.
bool shows_trace(const WaveformSnapshot& snap);

// The trace's y for each of the columns of a view of this size: one
// sample per column by the truncated proportional index, scaled by zoom.
// Column c lies at x = PLOT_MARGIN + c.
void trace_points(const WaveformSnapshot& snap, int width, int height, double zoom,
                  std::vector<double>& y);

// Background, frame, grid and zero line. The frame keeps the line width the
// context came with.
void draw_plot(cairo_t* cr, double width, double height);

void set_trace_colour(cairo_t* cr);

// Where the time-window caption starts in a view `width` wide, for a
// caption `advance` wide: at its place, W − 320 (W − 360 for the longer
// form a short window gets), unless the font is too wide for the room
// there; then it ends at the plot's right edge, so that the sample rate is
// never cut off. With the common sans fonts the latter is the rule.
double window_caption_x(double width, bool short_window, double advance);

// Every text the view shows, formatted once per draw. They change only
// when the record does, so a layer that holds them needs redrawing only
// when key() changes. Holds a pointer into the snapshot, so it must not
// outlive it.
class WaveformTexts {
 public:
  WaveformTexts(const WaveformSnapshot& snap, double amplitude, double zoom);
  WaveformTexts(const WaveformSnapshot&&, double, double) = delete;

  void draw(cairo_t* cr, double width, double height);
  // What the texts say, as one text for the view's accessible description.
  void describe(std::array<char, 1024>& out);
  // Everything the texts' pixels depend on.
  Caption key();

 private:
  enum class Notice { none, silence, stopped };
  Caption frequency_, level_, window_;
  bool short_window_ = false;
  Notice notice_ = Notice::none;
  StopNotice stop_;  // its lines, once stopped
  bool dropout_ = false;
};

}  // namespace tonmira::ui
