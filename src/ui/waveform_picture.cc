/*
 * Computes the trace's vertices and paints the static plot that lies beneath them. Both take their
 * geometry from PlotBox, so points and grid share one user space. Only the vertices depend on the
 * snapshot, and nothing is kept between calls.
 */
#include "ui/waveform_picture.h"

#include <algorithm>

namespace tonmira::ui {

// One point per pixel column, the sample picked by the truncated
// proportional index: no envelope, no averaging, no clipping.
void trace_points(const WaveformSnapshot& snap, int width, int height, double zoom,
                  std::vector<double>& y) {
  const PlotBox plot{static_cast<double>(width), static_cast<double>(height)};
  const double plot_width = plot.width();
  const int columns = std::max(static_cast<int>(plot_width), 0);
  const double baseline = plot.zero_line();
  const double scale = plot.height() * PEAK_EXCURSION;
  const std::size_t last = snap.count == 0 ? 0 : snap.count - 1;
  y.resize(static_cast<std::size_t>(columns));
  for (int c = 0; c < columns; ++c) {
    // Column 0 is set apart so that a plot one pixel wide does not divide 0 by 0. With a plot
    // width of 101 and 201 samples, column 50 gets t = 0.5 and sample 100.
    const double t = c == 0 ? 0.0 : c / (plot_width - 1.0);
    const auto k = std::min(static_cast<std::size_t>(t * static_cast<double>(last)), last);
    // Cairo's y grows downwards, so positive samples are subtracted to rise above the baseline.
    y[static_cast<std::size_t>(c)] = baseline - (static_cast<double>(snap.samples[k]) * zoom) * scale;
  }
}

void draw_plot(cairo_t* cr, double w, double h) {
  const PlotBox plot{w, h};
  cairo_set_source_rgb(cr, 0.08, 0.08, 0.10);
  cairo_paint(cr);

  cairo_set_source_rgb(cr, 0.18, 0.18, 0.22);
  cairo_rectangle(cr, 0.5, 0.5, w - 1.0, h - 1.0);
  cairo_stroke(cr);

  cairo_set_source_rgba(cr, 0.35, 0.35, 0.40, 0.7);
  cairo_set_line_width(cr, 1.0);
  for (int i = 0; i <= 8; ++i) {
    const double y = i * plot.height() * 0.125 + plot.top();
    cairo_move_to(cr, plot.left(), y);
    cairo_line_to(cr, plot.right(), y);
  }
  for (int j = 0; j <= 10; ++j) {
    const double x = j * plot.width() / 10.0 + plot.left();
    cairo_move_to(cr, x, plot.top());
    cairo_line_to(cr, x, plot.bottom());
  }
  // One stroke for the whole grid, so the translucent lines do not build up where they cross.
  cairo_stroke(cr);

  cairo_set_source_rgba(cr, 0.85, 0.85, 0.88, 0.8);
  cairo_set_line_width(cr, 1.3);
  cairo_move_to(cr, plot.left(), plot.zero_line());
  cairo_line_to(cr, plot.right(), plot.zero_line());
  cairo_stroke(cr);
}

void set_trace_colour(cairo_t* cr) { cairo_set_source_rgb(cr, 0.20, 0.90, 0.30); }

}  // namespace tonmira::ui
