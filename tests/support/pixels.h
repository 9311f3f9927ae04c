// Image surfaces for picture tests: a target at a device scale, pixel
// reads, and a comparison of two pictures of the same thing.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/cairo_ptr.h"

namespace tonmira::testing {

// An ARGB32 surface of width x height user units at a device scale, clear.
inline CairoPtr<cairo_surface_t> make_target(int width, int height, int scale) {
  CairoPtr<cairo_surface_t> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale));
  cairo_surface_set_device_scale(surface.get(), scale, scale);
  return surface;
}

struct Rgba {
  int r = 0, g = 0, b = 0, a = 0;  // premultiplied, 0..255
};

// The pixel at device coordinates (x, y).
inline Rgba pixel(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* row =
      cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  std::uint32_t v = 0;
  std::memcpy(&v, row + 4 * x, 4);
  return {static_cast<int>(v >> 16 & 255), static_cast<int>(v >> 8 & 255),
          static_cast<int>(v & 255), static_cast<int>(v >> 24)};
}

inline int channel_distance(const Rgba& p, const Rgba& q) {
  return std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b),
                   std::abs(p.a - q.a)});
}

// Two pictures of one size, compared over the pixels where either differs
// from `blank` (what both held before drawing).
struct Comparison {
  long touched = 0;
  long within_16 = 0;
  long within_64 = 0;
  double coverage_a = 0.0, coverage_b = 0.0;  // summed alpha over blank, in pixels
  double share_16() const { return share(within_16); }
  double share_64() const { return share(within_64); }
  double share(long within) const {
    return touched ? static_cast<double>(within) / static_cast<double>(touched) : 1.0;
  }
};

inline Comparison compare_pictures(cairo_surface_t* a, cairo_surface_t* b, const Rgba& blank = {}) {
  Comparison c;
  const int w = cairo_image_surface_get_width(a);
  const int h = cairo_image_surface_get_height(a);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgba p = pixel(a, x, y);
      const Rgba q = pixel(b, x, y);
      c.coverage_a += p.a / 255.0;
      c.coverage_b += q.a / 255.0;
      if (channel_distance(p, blank) == 0 && channel_distance(q, blank) == 0) continue;
      ++c.touched;
      const int d = channel_distance(p, q);
      if (d <= 16) ++c.within_16;
      if (d <= 64) ++c.within_64;
    }
  }
  return c;
}

// Writes the picture over the view's background colour, for a person to
// look at.
inline std::string save_png(cairo_surface_t* picture, const std::string& path) {
  const int w = cairo_image_surface_get_width(picture);
  const int h = cairo_image_surface_get_height(picture);
  CairoPtr<cairo_surface_t> out(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
  double sx = 1.0, sy = 1.0;
  cairo_surface_get_device_scale(picture, &sx, &sy);
  cairo_surface_set_device_scale(out.get(), sx, sy);
  CairoPtr<cairo_t> cr(cairo_create(out.get()));
  cairo_set_source_rgb(cr.get(), 0.08, 0.08, 0.10);
  cairo_paint(cr.get());
  cairo_set_source_surface(cr.get(), picture, 0, 0);
  cairo_paint(cr.get());
  cairo_surface_write_to_png(out.get(), path.c_str());
  return path;
}

}  // namespace tonmira::testing
