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

// Coverage of a stroked polyline in device pixels; box_* give the mask's
// place on the target and its size.
struct TraceMask {
  const std::uint8_t* data = nullptr;
  int stride = 0;
  int box_x = 0, box_y = 0, box_width = 0, box_height = 0;
};

// The target's device pixels that a draw may have changed; all of them
// when cairo stroked the trace.
struct TouchedPixels {
  bool all = false;
  int x = 0, y = 0, width = 0, height = 0;
};

// Each choice gives the same bytes as the other; tests compare them.
struct RasterOptions {
  // The row passes on AVX2 where the processor has it; off, on SSE2 (or
  // plain C++).
  bool wide_rows = true;
  // Image targets get the mask blended in place; off, every target gets it
  // composited by cairo.
  bool own_blend = true;
};

// Keeps its buffers from one draw to the next, so a steady trace costs no
// allocation.
class TraceRasteriser {
 public:
  explicit TraceRasteriser(RasterOptions options = {});
  ~TraceRasteriser();
  TraceRasteriser(const TraceRasteriser&) = delete;
  TraceRasteriser& operator=(const TraceRasteriser&) = delete;

  // Composites the stroked trace in the current source. The context must
  // map user space to device pixels by a translation and one positive
  // scale (GTK's device scale); otherwise cairo strokes it.
  TouchedPixels draw(cairo_t* cr, const TracePolyline& trace);

  // The coverage of vertices (x0 + c * step, y[c]) in device pixels,
  // stroked half_width on each side; every y finite. Empty when nothing is
  // touched. The mask stays valid until the next call.
  TraceMask rasterise(const double* y, std::size_t count, double x0, double step,
                      double half_width);

  // Whether this processor runs the AVX2 passes.
  static bool has_wide_rows();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace tonmira::raster
