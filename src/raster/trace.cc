#include "raster/trace.h"

#include <algorithm>
#include <cmath>

#include "raster/trace_internal.h"

namespace tonmira::raster {

cairo_matrix_t user_to_pixels(cairo_t* cr, cairo_surface_t* target) {
  cairo_matrix_t to_pixels, device;
  cairo_get_matrix(cr, &to_pixels);
  double dsx = 1.0, dsy = 1.0, dox = 0.0, doy = 0.0;
  cairo_surface_get_device_scale(target, &dsx, &dsy);
  cairo_surface_get_device_offset(target, &dox, &doy);
  cairo_matrix_init(&device, dsx, 0.0, 0.0, dsy, dox, doy);
  cairo_matrix_multiply(&to_pixels, &to_pixels, &device);
  return to_pixels;
}

bool is_scaled_translation(const cairo_matrix_t& m) {
  return m.xy == 0.0 && m.yx == 0.0 && m.yy == m.xx && m.xx > 0.0;
}

namespace {

TouchedPixels touched(int x, int y, int width, int height) { return {false, x, y, width, height}; }

}  // namespace

void stroke_trace(cairo_t* cr, const TracePolyline& trace) {
  cairo_save(cr);
  cairo_set_line_width(cr, TRACE_LINE_WIDTH);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr, MITER_LIMIT);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  for (std::size_t c = 0; c < trace.count; ++c) {
    const double x = trace.x0 + static_cast<double>(c);
    if (c == 0)
      cairo_move_to(cr, x, trace.y[c]);
    else
      cairo_line_to(cr, x, trace.y[c]);
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

TraceRasteriser::TraceRasteriser() : parts_(std::make_unique<TraceParts>()) {}

TraceRasteriser::~TraceRasteriser() = default;

TouchedPixels TraceRasteriser::draw(cairo_t* cr, const TracePolyline& trace) {
  return draw_trace<ImageTargets::blend_here>(*parts_, cr, trace);
}

// A vertex far outside the clip can only come from a broken sample; it is
// held near the clip so that the mask stays small.
bool TraceParts::plan_in_pixels(cairo_t* cr, const TracePolyline& trace,
                                const cairo_matrix_t& to_pixels) {
  const double sx = to_pixels.xx, ox = to_pixels.x0, oy = to_pixels.y0;
  double cx0 = 0.0, cy0 = 0.0, cx1 = 0.0, cy1 = 0.0;
  cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
  const double span = (cy1 - cy0) * sx + 64.0;
  const double lowest = oy + cy0 * sx - span;
  const double highest = oy + cy1 * sx + span;
  device_y.resize(trace.count);
  for (std::size_t c = 0; c < trace.count; ++c) {
    const double y = oy + trace.y[c] * sx;
    device_y[c] = std::isnan(y) ? lowest : std::clamp(y, lowest, highest);
  }
  return stroke.build(device_y.data(), trace.count, ox + trace.x0 * sx, sx,
                      sx * TRACE_LINE_WIDTH / 2.0);
}

// Rows of the box's width in whole strips, grown as needed.
std::uint8_t* TraceParts::own_mask() {
  const Box& box = stroke.box();
  const auto size =
      static_cast<std::size_t>(box.height) * static_cast<std::size_t>(strip_width(box.width));
  if (mask.size() < size) mask.resize(size);
  return mask.data();
}

TouchedPixels TraceParts::blend_in_place(cairo_surface_t* target) {
  if (image.empty()) return {};
  const Box& box = stroke.box();
  const int stride = strip_width(box.width);
  cairo_surface_flush(target);
  coverage.write(stroke, own_mask(), stride, wide);
  image.blend(mask.data(), stride, box, coverage.strip_rows(), wide);
  cairo_surface_mark_dirty(target);
  return touched(image.x0(), image.y0(), image.x1() - image.x0(), image.y1() - image.y0());
}

// Kept from draw to draw, it only grows: a new shared image each frame
// would cost the X server a pixmap each frame. Null when cairo cannot
// make one.
cairo_surface_t* TraceParts::shared_mask(cairo_surface_t* target) {
  const Box& box = stroke.box();
  const int need_width = strip_width(box.width);
  cairo_device_t* target_device = cairo_surface_get_device(target);
  if (!surface || surface_device.get() != target_device) {
    surface.reset();
    surface_width = surface_height = 0;
    surface_device.reset(target_device ? cairo_device_reference(target_device) : nullptr);
  }
  if (need_width > surface_width || box.height > surface_height) {
    surface_width = std::max(need_width, surface_width);
    surface_height = std::max(box.height, surface_height);
    surface.reset(cairo_surface_create_similar_image(target, CAIRO_FORMAT_A8, surface_width,
                                                     surface_height));
  }
  // Waits, where it must, until the server has read the last frame's mask.
  cairo_surface_flush(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_image_surface_get_data(surface.get()) == nullptr) {
    surface.reset();
    return nullptr;
  }
  return surface.get();
}

// All touched when no mask could be made, for the caller to stroke instead.
TouchedPixels TraceParts::composite(cairo_t* cr, cairo_surface_t* target,
                                    const cairo_matrix_t& to_pixels) {
  cairo_surface_t* out = shared_mask(target);
  if (out == nullptr) return {true};
  const Box& box = stroke.box();
  coverage.write(stroke, cairo_image_surface_get_data(out), cairo_image_surface_get_stride(out),
                 wide);
  cairo_surface_mark_dirty_rectangle(out, 0, 0, box.width, box.height);

  // The mask's pixels are the target's: the pattern maps user space onto
  // them by the same scale and an integer offset, so cairo composites the
  // mask without resampling. What lies outside the box is an older frame's.
  const double sx = to_pixels.xx, ox = to_pixels.x0, oy = to_pixels.y0;
  CairoPtr<cairo_pattern_t> pattern(cairo_pattern_create_for_surface(out));
  cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_NEAREST);
  cairo_matrix_t to_mask;
  cairo_matrix_init_translate(&to_mask, -box.x, -box.y);
  cairo_matrix_multiply(&to_mask, &to_pixels, &to_mask);
  cairo_pattern_set_matrix(pattern.get(), &to_mask);
  cairo_save(cr);
  cairo_rectangle(cr, (box.x - ox) / sx, (box.y - oy) / sx, box.width / sx, box.height / sx);
  cairo_clip(cr);
  cairo_mask(cr, pattern.get());
  cairo_restore(cr);
  return touched(box.x, box.y, box.width, box.height);
}

}  // namespace tonmira::raster
