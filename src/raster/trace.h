// The waveform's trace: a polyline with one vertex per pixel column,
// stroked 2 px wide with cairo's default joins and caps (miter, limit 10;
// butt). cairo strokes such a dense zigzag slowly, so the stroke's coverage
// is computed here, column by column, into an A8 mask that is composited
// once in the current source; on an image target it is blended into the
// pixels here, to the byte as cairo would. Needs cairo only; one rasteriser
// is used by one thread at a time.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tonmira::raster {

inline constexpr double TRACE_LINE_WIDTH = 2.0;

// Vertex c lies at (x0 + c, y[c]) in user space.
struct TracePolyline {
  const double* y = nullptr;
  std::size_t count = 0;
  double x0 = 0.0;
};

// cairo's own stroke of the trace: the fallback for contexts the
// rasteriser does not handle.
void stroke_trace(cairo_t* cr, const TracePolyline& trace);

// The target's device pixels that a draw may have changed; all of them
// when cairo stroked the trace.
struct TouchedPixels {
  bool all = false;
  int x = 0, y = 0, width = 0, height = 0;
};

struct TraceParts;  // trace_internal.h

// Keeps its buffers from one draw to the next, so a steady trace costs no
// allocation.
class TraceRasteriser {
 public:
  TraceRasteriser();
  ~TraceRasteriser();
  TraceRasteriser(const TraceRasteriser&) = delete;
  TraceRasteriser& operator=(const TraceRasteriser&) = delete;

  // Composites the stroked trace in the current source. The context must
  // map user space to device pixels by a translation and one positive
  // scale (GTK's device scale); otherwise cairo strokes it.
  TouchedPixels draw(cairo_t* cr, const TracePolyline& trace);

 private:
  std::unique_ptr<TraceParts> parts_;
};

}  // namespace tonmira::raster
