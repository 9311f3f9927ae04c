// Inside the rasteriser: what one keeps from draw to draw.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/blend.h"
#include "raster/coverage.h"
#include "raster/geometry.h"
#include "raster/raster_options.h"
#include "raster/trace.h"
#include "util/cairo_ptr.h"

namespace tonmira::raster {

struct TraceRasteriser::Parts {
  RasterOptions options;
  Stroke stroke;
  Coverage coverage;
  ImageBlend image;
  std::vector<double> device_y;
  std::vector<std::uint8_t> mask;  // for the blend in place, and a variant's rasterise()
  // The mask that composite() hands cairo: an image like the target, so
  // that on X11 it lies in shared memory and the server reads it where it
  // is. The target's device it was made for is held, so that its address
  // stays its.
  CairoPtr<cairo_surface_t> surface;
  CairoPtr<cairo_device_t> surface_device;
  int surface_width = 0, surface_height = 0;

  bool wide() const { return options.wide_rows && cpu_has_avx2(); }
  bool plan_in_pixels(cairo_t* cr, const TracePolyline& trace, const cairo_matrix_t& to_pixels);
  std::uint8_t* own_mask();
  TouchedPixels blend_in_place(cairo_surface_t* target);
  cairo_surface_t* shared_mask(cairo_surface_t* target);
  TouchedPixels composite(cairo_t* cr, cairo_surface_t* target, const cairo_matrix_t& to_pixels);
};

}  // namespace tonmira::raster
