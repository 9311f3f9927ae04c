// For tests and benches: the rasteriser with its passes chosen, and its
// coverage mask on its own. The program draws with TraceRasteriser's
// defaults and includes none of this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/raster_options.h"
#include "raster/trace.h"

namespace tonmira::raster {

// Coverage of a stroked polyline in device pixels; box_* give the mask's
// place on the target and its size.
struct TraceMask {
  const std::uint8_t* data = nullptr;
  int stride = 0;
  int box_x = 0, box_y = 0, box_width = 0, box_height = 0;
};

class TraceVariant : public TraceRasteriser {
 public:
  explicit TraceVariant(RasterOptions options);

  // The coverage of vertices (x0 + c * step, y[c]) in device pixels,
  // stroked half_width on each side; every y finite. Empty when nothing is
  // touched. The mask stays valid until the next call.
  TraceMask rasterise(const double* y, std::size_t count, double x0, double step,
                      double half_width);

  // Whether this processor runs the AVX2 passes.
  static bool has_wide_rows();
};

}  // namespace tonmira::raster
