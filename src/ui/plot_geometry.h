// Where the waveform's plot lies in a view of a given size. The frame's
// grid, the trace and the notices all place themselves by these values.
#pragma once

namespace tonmira::ui {

// The plot's inset from the view's left, right and top edges; the trace's
// first column lies at the left one.
inline constexpr double PLOT_MARGIN = 14.0;
// Its inset from the bottom edge, which leaves room for the time axis's
// "-" and "now".
inline constexpr double PLOT_BOTTOM = 20.0;
// The zero line, as a share of the whole height.
inline constexpr double ZERO_LINE = 0.6;
// The trace's peak at zoom 1, as a share of the plot's height.
inline constexpr double PEAK_EXCURSION = 0.42;

// The plot of a view w x h, in user space.
struct PlotBox {
  double view_width = 0.0, view_height = 0.0;

  double left() const { return PLOT_MARGIN; }
  double right() const { return view_width - PLOT_MARGIN; }
  double top() const { return PLOT_MARGIN; }
  double bottom() const { return view_height - PLOT_BOTTOM; }
  double width() const { return view_width - 2.0 * PLOT_MARGIN; }
  double height() const { return view_height - (PLOT_MARGIN + PLOT_BOTTOM); }
  double zero_line() const { return ZERO_LINE * view_height; }
};

}  // namespace tonmira::ui
