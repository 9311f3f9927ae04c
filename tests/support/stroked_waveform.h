// The view's picture drawn wholly by cairo, part by part, with the trace as
// one cairo stroke: what the view's kept layers and rasterised trace must
// match, and the cost they are measured against.
#pragma once

#include <cairo.h>

#include <vector>

#include "raster/trace.h"
#include "tone/tone_state.h"
#include "ui/waveform_picture.h"
#include "ui/waveform_texts.h"

namespace tonmira::testing {

inline void render_waveform_stroked(cairo_t* cr, int width, int height, tone::SharedTone& shared) {
  ui::draw_plot(cr, width, height);

  ui::WaveformSnapshot snap;
  if (!ui::take_snapshot(shared, snap)) return;

  const double amplitude = ui::shown_amplitude(snap);
  const double zoom = ui::zoom_for(amplitude);
  ui::WaveformTexts texts(snap, amplitude, zoom);
  texts.draw(cr, width, height);
  if (!ui::shows_trace(snap)) return;

  std::vector<double> y;
  ui::trace_points(snap, width, height, zoom, y);
  ui::set_trace_colour(cr);
  raster::stroke_trace(cr, {y.data(), y.size(), ui::PLOT_MARGIN});
}

}  // namespace tonmira::testing
