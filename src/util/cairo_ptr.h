// Owners for cairo objects: each destroys its object when it goes. Needs
// cairo alone, so the rasteriser can use it.
#pragma once

#include <cairo.h>

#include <memory>

namespace tonmira {

struct CairoFree {
  void operator()(cairo_t* p) const { cairo_destroy(p); }
  void operator()(cairo_surface_t* p) const { cairo_surface_destroy(p); }
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
  void operator()(cairo_device_t* p) const { cairo_device_destroy(p); }
};

template <class T>
using CairoPtr = std::unique_ptr<T, CairoFree>;

}  // namespace tonmira
