// The waveform's picture apart from its texts, drawn from a snapshot into
// any cairo context: the plot (background, frame, grid, zero line) and the
// trace's points and colour. GTK-free; the view keeps it in layers between
// draws (waveform_render.h).
#pragma once

#include <cairo.h>

#include <vector>

#include "ui/plot_geometry.h"
#include "ui/waveform_snapshot.h"

namespace tonmira::ui {

// The trace's y for each of the columns of a view of this size: one
// sample per column by the truncated proportional index, scaled by zoom.
// Column c lies at x = PLOT_MARGIN + c.
void trace_points(const WaveformSnapshot& snap, int width, int height, double zoom,
                  std::vector<double>& y);

// Background, frame, grid and zero line. The frame keeps the line width the
// context came with.
void draw_plot(cairo_t* cr, double width, double height);

void set_trace_colour(cairo_t* cr);

}  // namespace tonmira::ui
