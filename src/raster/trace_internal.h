// Inside the rasteriser: what one keeps from draw to draw, and the draw
// itself, for trace.cc and for the tests' variants with other passes.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "raster/blend.h"
#include "util/cairo_ptr.h"
#include "raster/coverage.h"
#include "raster/geometry.h"
#include "raster/trace.h"

namespace tonmira::raster {

struct TraceParts {
  // The row passes on AVX2 where the processor has it; else on SSE2 (or
  // plain C++), which give the same bytes.
  bool wide = cpu_has_avx2();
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

  bool plan_in_pixels(cairo_t* cr, const TracePolyline& trace, const cairo_matrix_t& to_pixels);
  std::uint8_t* own_mask();
  TouchedPixels blend_in_place(cairo_surface_t* target);
  cairo_surface_t* shared_mask(cairo_surface_t* target);
  TouchedPixels composite(cairo_t* cr, cairo_surface_t* target, const cairo_matrix_t& to_pixels);
};

// User space to the target's pixels: the context's matrix, then the
// surface's device scale and offset (HiDPI, GDK's paint buffers).
cairo_matrix_t user_to_pixels(cairo_t* cr, cairo_surface_t* target);
bool is_scaled_translation(const cairo_matrix_t& m);

// Where the mask of a draw onto an image target goes. The program blends it
// here; the tests compare that with cairo's composite, which every other
// target gets.
enum class ImageTargets { blend_here, composite };

template <ImageTargets IMAGES>
TouchedPixels draw_trace(TraceParts& p, cairo_t* cr, const TracePolyline& trace) {
  if (trace.count < 2) return {};  // a lone point strokes nothing
  cairo_surface_t* target = cairo_get_group_target(cr);
  const cairo_matrix_t to_pixels = user_to_pixels(cr, target);
  if (!is_scaled_translation(to_pixels)) {
    stroke_trace(cr, trace);
    return {true};
  }
  if (!p.plan_in_pixels(cr, trace, to_pixels)) return {};
  // An image target takes the mask in one pass of our own over the rows it
  // covers, which costs less than cairo's composite of the same bytes.
  if constexpr (IMAGES == ImageTargets::blend_here) {
    if (p.image.prepare(cr, target, to_pixels, p.stroke.box())) return p.blend_in_place(target);
  }
  const TouchedPixels done = p.composite(cr, target, to_pixels);
  if (done.all) stroke_trace(cr, trace);
  return done;
}

}  // namespace tonmira::raster
