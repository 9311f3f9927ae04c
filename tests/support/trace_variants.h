// The rasteriser with its passes chosen, and its coverage mask on its own,
// for the picture tests and the draw bench. The program draws with
// TraceRasteriser, which always takes the AVX2 rows where the processor has
// them and blends into image targets itself.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>

#include "raster/trace.h"
#include "raster/trace_internal.h"

namespace tonmira::testing {

// Each choice gives the same bytes as the other: the picture tests compare
// the two row passes' masks and the two blends' pictures.
struct RasterOptions {
  // The row passes on AVX2 where the processor has it; off, on SSE2 (or
  // plain C++).
  bool wide_rows = true;
  // Image targets get the mask blended in place; off, every target gets it
  // composited by cairo.
  bool own_blend = true;
};

// Coverage of a stroked polyline in device pixels; box_* give the mask's
// place on the target and its size.
struct TraceMask {
  const std::uint8_t* data = nullptr;
  int stride = 0;
  int box_x = 0, box_y = 0, box_width = 0, box_height = 0;
};

class TraceVariant {
 public:
  explicit TraceVariant(RasterOptions options) : own_blend_(options.own_blend) {
    parts_.wide = options.wide_rows && raster::cpu_has_avx2();
  }

  // As TraceRasteriser::draw, with the chosen passes.
  raster::TouchedPixels draw(cairo_t* cr, const raster::TracePolyline& trace) {
    using raster::ImageTargets;
    return own_blend_ ? raster::draw_trace<ImageTargets::blend_here>(parts_, cr, trace)
                      : raster::draw_trace<ImageTargets::composite>(parts_, cr, trace);
  }

  // The coverage of vertices (x0 + c * step, y[c]) in device pixels,
  // stroked half_width on each side; every y finite. Empty when nothing is
  // touched. The mask stays valid until the next call.
  TraceMask rasterise(const double* y, std::size_t count, double x0, double step,
                      double half_width) {
    if (!parts_.stroke.build(y, count, x0, step, half_width)) return {};
    const raster::Box& box = parts_.stroke.box();
    const int stride = raster::strip_width(box.width);
    parts_.coverage.write(parts_.stroke, parts_.own_mask(), stride, parts_.wide);
    return {parts_.mask.data(), stride, box.x, box.y, box.width, box.height};
  }

  // Whether this processor runs the AVX2 passes.
  static bool has_wide_rows() { return raster::cpu_has_avx2(); }

 private:
  raster::TraceParts parts_;
  bool own_blend_;
};

}  // namespace tonmira::testing
