// Inside the rasteriser: the mask blended into an image target in place,
// in pixman's arithmetic, so that the bytes are those of cairo's composite
// of the same mask.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "raster/geometry.h"

namespace tonmira::raster {

class ImageBlend {
 public:
  // True when the target is an image that the trace can be blended into
  // here, in an opaque solid source by OVER, within one clip rectangle on
  // whole pixels. The place is cut to the box and may come out empty.
  bool prepare(cairo_t* cr, cairo_surface_t* target, const cairo_matrix_t& to_pixels,
               const Box& box);
  // Device pixels [x0, x1) x [y0, y1) of the target.
  int x0() const { return x0_; }
  int y0() const { return y0_; }
  int x1() const { return x1_; }
  int y1() const { return y1_; }
  bool empty() const { return x0_ >= x1_ || y0_ >= y1_; }
  // The box's mask, rows stride bytes apart, of which each strip holds
  // coverage only in strip_rows; wide picks the AVX2 pass.
  void blend(const std::uint8_t* mask, int stride, const Box& box,
             const std::vector<std::pair<int, int>>& strip_rows, bool wide) const;

 private:
  void make_source_pixel(double r, double g, double b);

  std::uint8_t* data_ = nullptr;
  int stride_ = 0;
  int x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
  double source_rgb_[3] = {-1.0, -1.0, -1.0};  // the colour source_pixel_ was made for
  std::uint32_t source_pixel_ = 0;            // the source as the image stores it
};

}  // namespace tonmira::raster
