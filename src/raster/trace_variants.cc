/*
 * Builds a polyline's stroke and writes its coverage with no cairo context involved, using the row
 * pass that the options and processor allow.
 */
#include "raster/trace_variants.h"

#include "raster/trace_parts.h"

namespace tonmira::raster {

TraceVariant::TraceVariant(RasterOptions options) { parts_->options = options; }

bool TraceVariant::has_wide_rows() { return cpu_has_avx2(); }

TraceMask TraceVariant::rasterise(const double* y, std::size_t count, double x0,
                                  double step, double half_width) {
  Parts& p = *parts_;
  if (!p.stroke.build(y, count, x0, step, half_width)) return {};
  const Box& box = p.stroke.box();
  const int stride = strip_width(box.width);
  // own_mask() sizes the buffer from the box build() has just set; a 33-pixel-wide box takes 64
  // bytes a row.
  p.coverage.write(p.stroke, p.own_mask(), stride, p.wide());
  return {p.mask.data(), stride, box.x, box.y, box.width, box.height};
}

}  // namespace tonmira::raster
