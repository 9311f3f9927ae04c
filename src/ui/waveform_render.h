// The waveform view's draw: the snapshot, its texts and its picture, drawn
// through the layers a draw keeps for the next one. Between draws it keeps
// only pixels that it would draw again identically: the plot's static
// layer (per size and scale), that layer with the current texts, and those
// with the last trace. UI thread, inside "draw" only. GTK-free.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "raster/trace.h"
#include "tone/tone_state.h"
#include "ui/waveform_texts.h"
#include "util/cairo_ptr.h"

namespace tonmira::ui {

// What a draw keeps for the next one. Owned by the draw handler's
// connection; render_waveform alone writes it.
struct WaveformCache {
  struct LayerKey {
    int width = 0, height = 0;
    double scale_x = 0.0, scale_y = 0.0;  // the target's device scale
    cairo_surface_type_t type = CAIRO_SURFACE_TYPE_IMAGE;
    cairo_device_t* device = nullptr;  // compared only; the layer holds it
    double line_width = 0.0;           // the frame's, from the context
    bool operator==(const LayerKey&) const = default;
  };
  LayerKey key;
  CairoPtr<cairo_surface_t> plot;   // background, frame, grid, zero line
  CairoPtr<cairo_surface_t> texts;  // plot with captions and notices
  ViewText texts_key;
  std::uint64_t texts_drawn = 0;  // counts the texts layer's redraws
  // The texts layer with the trace of picture_y, as last drawn: the stream
  // writes a device period at a time, so most frames would draw it again.
  CairoPtr<cairo_surface_t> picture;
  std::vector<double> picture_y;
  std::uint64_t picture_texts = 0;  // texts_drawn when it was drawn
  raster::TouchedPixels picture_trace;  // where its trace lies; elsewhere it is the texts layer
  std::vector<double> trace_y;
  raster::TraceRasteriser rasteriser;
};

// The whole draw into a context of the given size. An unusable record gets
// the background layer only. The cache may hold another size or target
// from an earlier draw; it is remade as needed.
void render_waveform(cairo_t* cr, int width, int height, tone::SharedTone& shared,
                     WaveformCache& cache);

}  // namespace tonmira::ui
