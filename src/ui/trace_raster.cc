#include "ui/trace_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TONMIRA_AVX2_ROWS 1
#endif

namespace tonmira::ui {

namespace {

constexpr double MITER_LIMIT = 10.0;  // cairo's default

// Each device column is cut into sub-columns; across one, the union's top
// and bottom are taken as straight, and their exact area goes into the
// rows. Where the union is not a single interval at both ends (the caps,
// a rare gap), the sub-column is sampled finely instead.
constexpr int SUBCOLUMNS = 4;
constexpr int FINE_SAMPLES = 8;

// Columns are filled and summed a strip at a time, so that the strip's
// second differences stay in cache while the column fills scatter into them.
constexpr int STRIP = 32;

constexpr double UNIT = 65536.0;  // full coverage in the sums
constexpr double FLAT = 1.0 / 16;  // an edge rising less than this counts as flat

// Rounds v * UNIT to the nearest integer by the float adder, without a
// libm call; the weights stay far inside the range where this is exact.
std::int32_t fixed(double v) {
  const double biased = v * UNIT + 6755399441055744.0;  // 1.5 * 2^52
  std::int64_t bits = 0;
  std::memcpy(&bits, &biased, sizeof bits);
  return static_cast<std::int32_t>(bits);
}

int floor_int(double v) {
  const int i = static_cast<int>(v);
  return i > v ? i - 1 : i;
}

// x * a / 255 rounded, as pixman computes it.
std::uint32_t mul_un8(std::uint32_t x, std::uint32_t a) {
  const std::uint32_t t = x * a + 128;
  return (t + (t >> 8)) >> 8;
}

// OVER of an opaque pixel through coverage m, channel by channel, in
// pixman's arithmetic: the same bytes as cairo's composite of the mask.
std::uint32_t over_covered(std::uint32_t source, std::uint32_t m, std::uint32_t dst) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t v =
        mul_un8(source >> shift & 255, m) + mul_un8(dst >> shift & 255, 255 - m);
    out |= std::min<std::uint32_t>(v, 255) << shift;
  }
  return out;
}

void blend_row(const std::uint8_t* mask, std::uint32_t* dst, int n, std::uint32_t source) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i round = _mm_set1_epi16(0x80);
  const __m128i spread = _mm_set1_epi16(0x0101);
  const __m128i ones = _mm_set1_epi16(0x00ff);
  const __m128i src = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(source)), zero);
  const auto mul = [&](__m128i a, __m128i b) {
    return _mm_mulhi_epu16(_mm_adds_epu16(_mm_mullo_epi16(a, b), round), spread);
  };
  for (; x + 4 <= n; x += 4) {
    std::uint32_t m4 = 0;
    std::memcpy(&m4, mask + x, 4);
    if (m4 == 0) continue;
    auto* d = reinterpret_cast<__m128i*>(dst + x);
    if (m4 == 0xffffffffu) {
      _mm_storeu_si128(d, _mm_set1_epi32(static_cast<int>(source)));
      continue;
    }
    __m128i m = _mm_cvtsi32_si128(static_cast<int>(m4));
    m = _mm_unpacklo_epi8(m, m);
    m = _mm_unpacklo_epi16(m, m);  // each coverage byte in its pixel's four channels
    const __m128i m_lo = _mm_unpacklo_epi8(m, zero), m_hi = _mm_unpackhi_epi8(m, zero);
    const __m128i v = _mm_loadu_si128(d);
    const __m128i d_lo = mul(_mm_unpacklo_epi8(v, zero), _mm_xor_si128(m_lo, ones));
    const __m128i d_hi = mul(_mm_unpackhi_epi8(v, zero), _mm_xor_si128(m_hi, ones));
    const __m128i s = _mm_packus_epi16(mul(src, m_lo), mul(src, m_hi));
    _mm_storeu_si128(d, _mm_adds_epu8(s, _mm_packus_epi16(d_lo, d_hi)));
  }
#endif
  for (; x < n; ++x)
    if (mask[x]) dst[x] = over_covered(source, mask[x], dst[x]);
}

#if defined(TONMIRA_AVX2_ROWS)
__attribute__((target("avx2"))) __m256i mul_un8_avx2(__m256i a, __m256i b) {
  const __m256i t = _mm256_adds_epu16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(0x80));
  return _mm256_mulhi_epu16(t, _mm256_set1_epi16(0x0101));
}

// Eight pixels at a time; the unpacks and packs work within 128-bit
// halves, so the pixels come back in their order.
__attribute__((target("avx2"))) void blend_row_avx2(const std::uint8_t* mask, std::uint32_t* dst,
                                                     int n, std::uint32_t source) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi16(0x00ff);
  const __m256i solid = _mm256_set1_epi32(static_cast<int>(source));
  const __m256i src = _mm256_unpacklo_epi8(solid, zero);
  const __m256i each = _mm256_set1_epi32(0x01010101);
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    std::uint64_t m8 = 0;
    std::memcpy(&m8, mask + x, 8);
    if (m8 == 0) continue;
    auto* d = reinterpret_cast<__m256i*>(dst + x);
    if (m8 == ~std::uint64_t{0}) {
      _mm256_storeu_si256(d, solid);
      continue;
    }
    // Each coverage byte in its pixel's four channels.
    const __m256i m = _mm256_mullo_epi32(
        _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(m8))), each);
    const __m256i m_lo = _mm256_unpacklo_epi8(m, zero), m_hi = _mm256_unpackhi_epi8(m, zero);
    const __m256i v = _mm256_loadu_si256(d);
    const __m256i d_lo = mul_un8_avx2(_mm256_unpacklo_epi8(v, zero), _mm256_xor_si256(m_lo, ones));
    const __m256i d_hi = mul_un8_avx2(_mm256_unpackhi_epi8(v, zero), _mm256_xor_si256(m_hi, ones));
    const __m256i sum = _mm256_packus_epi16(mul_un8_avx2(src, m_lo), mul_un8_avx2(src, m_hi));
    _mm256_storeu_si256(d, _mm256_adds_epu8(sum, _mm256_packus_epi16(d_lo, d_hi)));
  }
  // Not a call into the SSE2 row: that would run with the upper halves of
  // the registers dirty, and slow all SSE code after it.
  for (; x < n; ++x)
    if (mask[x]) dst[x] = over_covered(source, mask[x], dst[x]);
}
#endif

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

TouchedPixels TraceRasteriser::draw(cairo_t* cr, const TracePolyline& trace) {
  if (trace.count < 2) return {};  // a lone point strokes nothing
  // User space to the target's pixels: the context's matrix, then the
  // surface's device scale and offset (HiDPI, GDK's paint buffers).
  cairo_surface_t* target = cairo_get_group_target(cr);
  cairo_matrix_t to_pixels, device;
  cairo_get_matrix(cr, &to_pixels);
  double dsx = 1.0, dsy = 1.0, dox = 0.0, doy = 0.0;
  cairo_surface_get_device_scale(target, &dsx, &dsy);
  cairo_surface_get_device_offset(target, &dox, &doy);
  cairo_matrix_init(&device, dsx, 0.0, 0.0, dsy, dox, doy);
  cairo_matrix_multiply(&to_pixels, &to_pixels, &device);
  const double sx = to_pixels.xx;
  if (to_pixels.xy != 0.0 || to_pixels.yx != 0.0 || to_pixels.yy != sx || !(sx > 0.0)) {
    stroke_trace(cr, trace);
    return {true};
  }
  const double ox = to_pixels.x0, oy = to_pixels.y0;

  // A vertex far outside the clip can only come from a broken sample; it
  // is held near the clip so that the mask stays small.
  double cx0 = 0.0, cy0 = 0.0, cx1 = 0.0, cy1 = 0.0;
  cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
  const double span = (cy1 - cy0) * sx + 64.0;
  const double lowest = oy + cy0 * sx - span;
  const double highest = oy + cy1 * sx + span;
  device_y_.resize(trace.count);
  for (std::size_t c = 0; c < trace.count; ++c) {
    const double y = oy + trace.y[c] * sx;
    device_y_[c] = std::isnan(y) ? lowest : std::clamp(y, lowest, highest);
  }

  if (!plan(device_y_.data(), trace.count, ox + trace.x0 * sx, sx, sx * TRACE_LINE_WIDTH / 2.0))
    return {};

  // An image target takes the mask in one pass of our own over the rows it
  // covers, which costs less than cairo's composite of the same bytes.
  if (own_blend_ && prepare_blend(cr, target, to_pixels)) {
    if (blend_.x0 >= blend_.x1 || blend_.y0 >= blend_.y1) return {};
    const int stride = strip_width(box_width_);
    const auto size = static_cast<std::size_t>(box_height_) * static_cast<std::size_t>(stride);
    if (mask_.size() < size) mask_.resize(size);
    cairo_surface_flush(target);
    write_mask(mask_.data(), stride);
    blend_mask();
    cairo_surface_mark_dirty(target);
    return {false, blend_.x0, blend_.y0, blend_.x1 - blend_.x0, blend_.y1 - blend_.y0};
  }

  // Kept from draw to draw, it only grows: a new shared image each frame
  // would cost the X server a pixmap each frame.
  const int need_width = strip_width(box_width_);
  cairo_device_t* target_device = cairo_surface_get_device(target);
  if (!surface_ || surface_device_.get() != target_device) {
    surface_.reset();
    surface_width_ = surface_height_ = 0;
    surface_device_.reset(target_device ? cairo_device_reference(target_device) : nullptr);
  }
  if (need_width > surface_width_ || box_height_ > surface_height_) {
    surface_width_ = std::max(need_width, surface_width_);
    surface_height_ = std::max(box_height_, surface_height_);
    surface_.reset(cairo_surface_create_similar_image(target, CAIRO_FORMAT_A8, surface_width_,
                                                      surface_height_));
  }
  cairo_surface_t* mask = surface_.get();
  // Waits, where it must, until the server has read the last frame's mask.
  cairo_surface_flush(mask);
  unsigned char* data = cairo_image_surface_get_data(mask);
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS || data == nullptr) {
    surface_.reset();
    stroke_trace(cr, trace);
    return {true};
  }
  write_mask(data, cairo_image_surface_get_stride(mask));
  cairo_surface_mark_dirty_rectangle(mask, 0, 0, box_width_, box_height_);

  // The mask's pixels are the target's: the pattern maps user space onto
  // them by the same scale and an integer offset, so cairo composites the
  // mask without resampling. What lies outside the box is an older frame's.
  CairoPtr<cairo_pattern_t> pattern(cairo_pattern_create_for_surface(mask));
  cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_NEAREST);
  cairo_matrix_t to_mask;
  cairo_matrix_init_translate(&to_mask, -box_x_, -box_y_);
  cairo_matrix_multiply(&to_mask, &to_pixels, &to_mask);
  cairo_pattern_set_matrix(pattern.get(), &to_mask);
  cairo_save(cr);
  cairo_rectangle(cr, (box_x_ - ox) / sx, (box_y_ - oy) / sx, box_width_ / sx, box_height_ / sx);
  cairo_clip(cr);
  cairo_mask(cr, pattern.get());
  cairo_restore(cr);
  return {false, box_x_, box_y_, box_width_, box_height_};
}

bool TraceRasteriser::prepare_blend(cairo_t* cr, cairo_surface_t* target,
                                    const cairo_matrix_t& to_pixels) {
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  const cairo_format_t format = cairo_image_surface_get_format(target);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
  if (cairo_get_operator(cr) != CAIRO_OPERATOR_OVER) return false;
  double r = 0.0, g = 0.0, b = 0.0, a = 0.0;
  if (cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &b, &a) != CAIRO_STATUS_SUCCESS ||
      a != 1.0)
    return false;

  cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(cr);
  const bool one = clips->status == CAIRO_STATUS_SUCCESS && clips->num_rectangles == 1;
  const cairo_rectangle_t clip = one ? clips->rectangles[0] : cairo_rectangle_t{};
  cairo_rectangle_list_destroy(clips);
  if (!one) return false;
  // The clip in device pixels; a fractional edge would be antialiased.
  int edge[4] = {};
  const double at[4] = {to_pixels.x0 + clip.x * to_pixels.xx, to_pixels.y0 + clip.y * to_pixels.xx,
                        to_pixels.x0 + (clip.x + clip.width) * to_pixels.xx,
                        to_pixels.y0 + (clip.y + clip.height) * to_pixels.xx};
  for (int i = 0; i < 4; ++i) {
    const double whole = std::nearbyint(at[i]);
    if (!(std::fabs(at[i] - whole) < 1e-6) || !(std::fabs(whole) < 1e8)) return false;
    edge[i] = static_cast<int>(whole);
  }
  blend_.x0 = std::max({edge[0], 0, box_x_});
  blend_.y0 = std::max({edge[1], 0, box_y_});
  blend_.x1 = std::min({edge[2], cairo_image_surface_get_width(target), box_x_ + box_width_});
  blend_.y1 = std::min({edge[3], cairo_image_surface_get_height(target), box_y_ + box_height_});
  blend_.data = cairo_image_surface_get_data(target);
  blend_.stride = cairo_image_surface_get_stride(target);
  if (blend_.data == nullptr) return false;
  blend_.pixel = source_pixel(r, g, b);
  return true;
}

// The source as cairo stores it in a pixel, found by having cairo store it.
std::uint32_t TraceRasteriser::source_pixel(double r, double g, double b) {
  if (r == source_rgb_[0] && g == source_rgb_[1] && b == source_rgb_[2]) return source_pixel_;
  CairoPtr<cairo_surface_t> probe(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
  CairoPtr<cairo_t> cr(cairo_create(probe.get()));
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgb(cr.get(), r, g, b);
  cairo_paint(cr.get());
  cairo_surface_flush(probe.get());
  std::memcpy(&source_pixel_, cairo_image_surface_get_data(probe.get()), sizeof source_pixel_);
  source_rgb_[0] = r;
  source_rgb_[1] = g;
  source_rgb_[2] = b;
  return source_pixel_;
}

// Row by row, after the whole mask: a pass down each strip would stride
// across the image a page a row.
void TraceRasteriser::blend_mask() {
  const int r0 = blend_.y0 - box_y_, r1 = blend_.y1 - box_y_;
  for (int r = r0; r < r1; ++r) {
    auto* row = reinterpret_cast<std::uint32_t*>(
                    blend_.data + static_cast<std::ptrdiff_t>(box_y_ + r) * blend_.stride) +
                box_x_;
    const std::uint8_t* mask = out_ + static_cast<std::ptrdiff_t>(r) * stride_;
    for (std::size_t s = 0; s < strip_rows_.size(); ++s) {
      if (r < strip_rows_[s].first || r >= strip_rows_[s].second) continue;
      const int strip = static_cast<int>(s) * STRIP;
      const int c0 = std::max(strip, blend_.x0 - box_x_);
      const int c1 = std::min(strip + STRIP, blend_.x1 - box_x_);
      if (c0 >= c1) continue;
#if defined(TONMIRA_AVX2_ROWS)
      if (wide_rows_) {
        blend_row_avx2(mask + c0, row + c0, c1 - c0, blend_.pixel);
        continue;
      }
#endif
      blend_row(mask + c0, row + c0, c1 - c0, blend_.pixel);
    }
  }
}

int TraceRasteriser::strip_width(int width) { return (width + STRIP - 1) / STRIP * STRIP; }

TraceMask TraceRasteriser::rasterise(const double* y, std::size_t count, double x0,
                                     double step, double half_width) {
  if (!plan(y, count, x0, step, half_width)) return {};
  const int stride = strip_width(box_width_);
  const auto size = static_cast<std::size_t>(box_height_) * static_cast<std::size_t>(stride);
  if (mask_.size() < size) mask_.resize(size);
  write_mask(mask_.data(), stride);
  return {mask_.data(), stride, box_x_, box_y_, box_width_, box_height_};
}

bool TraceRasteriser::plan(const double* y, std::size_t count, double x0, double step,
                           double half_width) {
  pieces_.clear();
  if (count < 2 || !(step > 0.0) || !(half_width > 0.0)) return false;
  // A segment and a join, cut in two at most, per vertex: no growth inside.
  pieces_.reserve(3 * count);
  extent_x0_ = extent_y0_ = std::numeric_limits<double>::infinity();
  extent_x1_ = extent_y1_ = -std::numeric_limits<double>::infinity();
  build_pieces(y, count, x0, step, half_width);
  if (pieces_.empty()) return false;

  box_x_ = static_cast<int>(std::floor(extent_x0_));
  box_width_ = std::max(1, static_cast<int>(std::ceil(extent_x1_)) - box_x_);
  box_y_ = static_cast<int>(std::floor(extent_y0_));
  // A knot adds to its row and the two below it.
  box_height_ = static_cast<int>(std::floor(extent_y1_)) + 3 - box_y_;
  return true;
}

void TraceRasteriser::write_mask(std::uint8_t* out, int stride) {
  out_ = out;
  stride_ = stride;
  const auto rows = static_cast<std::size_t>(box_height_);
  if (second_diff_.size() < rows * STRIP) second_diff_.resize(rows * STRIP, 0);

  bucket_pieces();
  strip_rows_.resize(static_cast<std::size_t>(strip_width(box_width_) / STRIP));
  carried_column_ = -1;
  for (int strip = 0; strip < box_width_; strip += STRIP) {
    const int end = std::min(strip + STRIP, box_width_);
    strip_top_ = box_height_;
    strip_bottom_ = 0;
    for (int column = strip; column < end; ++column) fill_column(column);
    accumulate_strip(strip);
    strip_rows_[static_cast<std::size_t>(strip / STRIP)] = {strip_top_, strip_bottom_};
  }
}

void TraceRasteriser::add_polygon(const Point* p, int n) {
  double area = 0.0;
  for (int i = 0; i < n; ++i) {
    const Point& a = p[i];
    const Point& b = p[i + 1 == n ? 0 : i + 1];
    area += a.x * b.y - b.x * a.y;
  }
  if (std::fabs(area) < 1e-9) return;
  // Round a convex polygon in the sense of positive area, an edge that runs
  // to the right has the inside below it (y >= the edge), one that runs to
  // the left above it.
  const bool rightward_is_lower = area > 0.0;

  Piece piece{};
  piece.origin = p[0].x;
  piece.x_min = piece.x_max = p[0].x;
  double y_min = p[0].y, y_max = p[0].y;
  int lowers = 0, uppers = 0;
  for (int i = 0; i < n; ++i) {
    const Point& a = p[i];
    const Point& b = p[i + 1 == n ? 0 : i + 1];
    piece.x_min = std::min(piece.x_min, a.x);
    piece.x_max = std::max(piece.x_max, a.x);
    y_min = std::min(y_min, a.y);
    y_max = std::max(y_max, a.y);
    const double dx = b.x - a.x;
    // A vertical edge is already the end of the x-range.
    if (std::fabs(dx) < 1e-9) continue;
    const double slope = (b.y - a.y) / dx;
    const Line line{slope, a.y + slope * (piece.origin - a.x)};
    const bool lower = (dx > 0.0) == rightward_is_lower;
    if ((lower ? lowers : uppers) == 2) {
      // A third line on one side: cut along the diagonal from vertex 0.
      for (int k = 1; k + 1 < n; ++k) {
        const Point triangle[3] = {p[0], p[k], p[k + 1]};
        add_polygon(triangle, 3);
      }
      return;
    }
    if (lower)
      piece.lower[lowers++] = line;
    else
      piece.upper[uppers++] = line;
  }
  if (lowers == 0 || uppers == 0) return;
  if (lowers == 1) piece.lower[1] = piece.lower[0];
  if (uppers == 1) piece.upper[1] = piece.upper[0];
  extent_y0_ = std::min(extent_y0_, y_min);
  extent_y1_ = std::max(extent_y1_, y_max);
  extent_x0_ = std::min(extent_x0_, piece.x_min);
  extent_x1_ = std::max(extent_x1_, piece.x_max);
  pieces_.push_back(piece);
}

// A segment's rectangle, its lines written down directly: the two long
// sides, and the butt ends square to the segment unless it is level.
void TraceRasteriser::add_segment(const Point& a, const Point& b, const Point& dir,
                                  double half_width) {
  Piece piece{};
  piece.origin = a.x;
  const double reach = std::fabs(dir.y) * half_width;
  piece.x_min = a.x - reach;
  piece.x_max = b.x + reach;
  const double slope = dir.y / dir.x;
  const double offset = half_width / dir.x;
  piece.lower[0] = {slope, a.y - offset};
  piece.upper[0] = {slope, a.y + offset};
  if (std::fabs(dir.y) < 1e-9) {
    piece.lower[1] = piece.lower[0];
    piece.upper[1] = piece.upper[0];
  } else {
    const double square = -dir.x / dir.y;
    const Line start{square, a.y};
    const Line end{square, b.y - square * (b.x - a.x)};
    piece.lower[1] = dir.y > 0.0 ? start : end;
    piece.upper[1] = dir.y > 0.0 ? end : start;
  }
  const double rise = std::fabs(dir.x) * half_width;
  extent_x0_ = std::min(extent_x0_, piece.x_min);
  extent_x1_ = std::max(extent_x1_, piece.x_max);
  extent_y0_ = std::min(extent_y0_, std::min(a.y, b.y) - rise);
  extent_y1_ = std::max(extent_y1_, std::max(a.y, b.y) + rise);
  pieces_.push_back(piece);
}

// The stroke as cairo builds it: one rectangle per segment (butt ends) and,
// at each inner vertex, a miter on the outer side of the turn, or a bevel
// where the miter would pass the limit.
void TraceRasteriser::build_pieces(const double* y, std::size_t count, double x0, double step,
                                   double half_width) {
  const double miter_test = MITER_LIMIT * MITER_LIMIT;
  Point in_normal{}, in_dir{};
  for (std::size_t i = 0; i + 1 < count; ++i) {
    const Point a{x0 + static_cast<double>(i) * step, y[i]};
    const Point b{a.x + step, y[i + 1]};
    const double dy = b.y - a.y;
    const double length = std::sqrt(step * step + dy * dy);
    const Point dir{step / length, dy / length};
    const Point normal{-dir.y * half_width, dir.x * half_width};
    add_segment(a, b, dir, half_width);

    if (i > 0) {
      const double cross = in_dir.x * dir.y - in_dir.y * dir.x;
      if (std::fabs(cross) > 1e-12) {
        const double side = cross > 0.0 ? -1.0 : 1.0;  // toward the outside of the turn
        const Point outer_in{a.x + side * in_normal.x, a.y + side * in_normal.y};
        const Point outer_out{a.x + side * normal.x, a.y + side * normal.y};
        const double dot = in_dir.x * dir.x + in_dir.y * dir.y;
        if (2.0 <= miter_test * (1.0 + dot)) {
          const double k = side / (1.0 + dot);
          const Point tip{a.x + k * (in_normal.x + normal.x), a.y + k * (in_normal.y + normal.y)};
          const Point miter[4] = {a, outer_in, tip, outer_out};
          add_polygon(miter, 4);
        } else {
          const Point bevel[3] = {a, outer_in, outer_out};
          add_polygon(bevel, 3);
        }
      }
    }
    in_dir = dir;
    in_normal = normal;
  }
}

// Column c lists the pieces whose x-range meets [c, c + 1].
void TraceRasteriser::bucket_pieces() {
  const auto columns = static_cast<std::size_t>(box_width_);
  bucket_start_.assign(columns + 1, 0);
  piece_columns_.resize(pieces_.size());
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    const Piece& p = pieces_[i];
    const int first = std::max(0, static_cast<int>(std::ceil(p.x_min)) - 1 - box_x_);
    const int last = std::min(box_width_ - 1, static_cast<int>(std::floor(p.x_max)) - box_x_);
    piece_columns_[i] = {first, last};
    for (int c = first; c <= last; ++c) ++bucket_start_[static_cast<std::size_t>(c) + 1];
  }
  for (std::size_t c = 0; c < columns; ++c) bucket_start_[c + 1] += bucket_start_[c];
  bucket_items_.resize(bucket_start_[columns]);
  bucket_fill_.assign(bucket_start_.begin(), bucket_start_.end() - 1);
  for (std::uint32_t i = 0; i < pieces_.size(); ++i) {
    const auto [first, last] = piece_columns_[i];
    for (int c = first; c <= last; ++c) bucket_items_[bucket_fill_[static_cast<std::size_t>(c)]++] = i;
  }
}

// Usually the pieces' intervals chain into one as they come, in the
// polyline's order; what does not join the chain at once is tried again,
// and a true gap is sorted out at the end.
std::size_t TraceRasteriser::cross_section(const std::uint32_t* first, const std::uint32_t* last,
                                           double x) {
  constexpr double touch = 1e-7;  // pieces that abut along an edge meet within rounding
  merged_.clear();
  pending_.clear();
  double lo = 0.0, hi = 0.0;
  bool any = false;
  for (const std::uint32_t* it = first; it != last; ++it) {
    const Piece& p = pieces_[*it];
    if (x < p.x_min || x > p.x_max) continue;
    const double dx = x - p.origin;
    const double a = std::max(p.lower[0].slope * dx + p.lower[0].at_origin,
                              p.lower[1].slope * dx + p.lower[1].at_origin);
    const double b = std::min(p.upper[0].slope * dx + p.upper[0].at_origin,
                              p.upper[1].slope * dx + p.upper[1].at_origin);
    if (!(b > a)) continue;
    if (!any) {
      lo = a;
      hi = b;
      any = true;
    } else if (a <= hi + touch && b >= lo - touch) {
      lo = std::min(lo, a);
      hi = std::max(hi, b);
    } else {
      pending_.push_back({a, b});
    }
  }
  if (!any) return 0;
  if (pending_.empty()) {
    merged_.push_back({lo, hi});
    return 1;
  }
  for (bool grew = true; grew && !pending_.empty();) {
    grew = false;
    for (std::size_t i = 0; i < pending_.size();) {
      const Interval v = pending_[i];
      if (v.lo <= hi + touch && v.hi >= lo - touch) {
        lo = std::min(lo, v.lo);
        hi = std::max(hi, v.hi);
        pending_[i] = pending_.back();
        pending_.pop_back();
        grew = true;
      } else {
        ++i;
      }
    }
  }
  pending_.push_back({lo, hi});
  if (pending_.size() > 1) {
    std::sort(pending_.begin(), pending_.end(),
              [](const Interval& u, const Interval& v) { return u.lo < v.lo; });
  }
  for (const Interval& v : pending_) {
    if (!merged_.empty() && v.lo <= merged_.back().hi + touch)
      merged_.back().hi = std::max(merged_.back().hi, v.hi);
    else
      merged_.push_back(v);
  }
  return merged_.size();
}

// Coverage of a row by the part of a sub-column above an edge, as second
// differences down the column: zero above the edge's row, a ramp across
// the rows it crosses, and its full width below. An edge counts with +1 as
// the union's bottom and -1 as its top, so a column's terms cancel outside
// the trace. Weights are rounded so that the ramps' slopes cancel exactly,
// and no drift builds up down the column.
void TraceRasteriser::add_flat_edge(int column, double y, double signed_width) {
  const int row = floor_int(y);
  const double f = y - row;
  const std::int32_t e0 = fixed(signed_width * (f - 1.0));
  const std::int32_t e2 = fixed(signed_width * f);
  std::int32_t* d = second_diff_.data() +
                    static_cast<std::ptrdiff_t>(row - box_y_) * STRIP + column % STRIP;
  strip_top_ = std::min(strip_top_, row - box_y_);
  strip_bottom_ = std::max(strip_bottom_, row - box_y_ + 3);
  d[0] += e0;
  d[STRIP] += -e0 - e2;
  d[2 * STRIP] += e2;
}

void TraceRasteriser::add_knot(int column, double y, double weight, std::int32_t total) {
  const int row = floor_int(y);
  const double f = y - row;
  const std::int32_t e0 = fixed(weight * (1.0 - f) * (1.0 - f));
  const std::int32_t e2 = fixed(weight * f * f);
  std::int32_t* d = second_diff_.data() +
                    static_cast<std::ptrdiff_t>(row - box_y_) * STRIP + column % STRIP;
  strip_top_ = std::min(strip_top_, row - box_y_);
  strip_bottom_ = std::max(strip_bottom_, row - box_y_ + 3);
  d[0] += e0;
  d[STRIP] += total - e0 - e2;
  d[2 * STRIP] += e2;
}

// A straight edge from ya to yb across a sub-column: the area above it in a
// row is a quadratic spline in the row with knots at its two ends.
void TraceRasteriser::add_sloped_edge(int column, double ya, double yb, double signed_width) {
  const double top = std::min(ya, yb);
  const double bottom = std::max(ya, yb);
  const double rise = bottom - top;
  if (rise < FLAT) {
    add_flat_edge(column, 0.5 * (ya + yb), signed_width);
    return;
  }
  const double weight = signed_width / (2.0 * rise);
  const std::int32_t total = fixed(2.0 * weight);
  add_knot(column, top, -weight, -total);
  add_knot(column, bottom, weight, total);
}

void TraceRasteriser::fill_column(int column) {
  const std::uint32_t* first = bucket_items_.data() + bucket_start_[static_cast<std::size_t>(column)];
  const std::uint32_t* last = bucket_items_.data() + bucket_start_[static_cast<std::size_t>(column) + 1];
  if (first == last) return;
  const double left = static_cast<double>(box_x_ + column);
  constexpr double width = 1.0 / SUBCOLUMNS;

  // The column's left edge is the last one's right edge.
  std::size_t before = carried_column_ == column ? carried_count_ : cross_section(first, last, left);
  Interval a = carried_column_ == column ? carried_ : before == 1 ? merged_[0] : Interval{};
  for (int k = 0; k < SUBCOLUMNS; ++k) {
    const double xa = left + k * width;
    const std::size_t after = cross_section(first, last, xa + width);
    const Interval b = after == 1 ? merged_[0] : Interval{};
    if (before == 1 && after == 1) {
      add_sloped_edge(column, a.hi, b.hi, width);
      add_sloped_edge(column, a.lo, b.lo, -width);
    } else {
      constexpr double fine = width / FINE_SAMPLES;
      for (int s = 0; s < FINE_SAMPLES; ++s) {
        cross_section(first, last, xa + (s + 0.5) * fine);
        for (const Interval& v : merged_) {
          add_flat_edge(column, v.hi, fine);
          add_flat_edge(column, v.lo, -fine);
        }
      }
    }
    before = after;
    a = b;
  }
  carried_column_ = column + 1;
  carried_count_ = before;
  carried_ = a;
}

// Two running sums down every column of the strip turn the second
// differences into coverage; row by row, across contiguous columns. On x86
// SSE2's saturating packs clamp to a byte for free.
#if defined(TONMIRA_AVX2_ROWS)
// The same with AVX2, where the processor has it: the strip's running sums
// stay in eight registers from the first row to the last.
__attribute__((target("avx2"))) void TraceRasteriser::accumulate_strip_avx2(int strip) {
  static_assert(STRIP == 32);
  __m256i s0 = _mm256_setzero_si256(), s1 = s0, s2 = s0, s3 = s0;
  __m256i l0 = s0, l1 = s0, l2 = s0, l3 = s0;
  const __m256i zero = s0;
  const __m256i half = _mm256_set1_epi32(32768);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  for (int r = 0; r < box_height_; ++r) {
    std::uint8_t* out = out_ + static_cast<std::ptrdiff_t>(r) * stride_ + strip;
    if (r < strip_top_ || r >= strip_bottom_) {
      std::memset(out, 0, STRIP);
      continue;
    }
    auto* d = reinterpret_cast<__m256i*>(second_diff_.data() + static_cast<std::ptrdiff_t>(r) * STRIP);
    s0 = _mm256_add_epi32(s0, _mm256_loadu_si256(d));
    s1 = _mm256_add_epi32(s1, _mm256_loadu_si256(d + 1));
    s2 = _mm256_add_epi32(s2, _mm256_loadu_si256(d + 2));
    s3 = _mm256_add_epi32(s3, _mm256_loadu_si256(d + 3));
    for (int i = 0; i < 4; ++i) _mm256_storeu_si256(d + i, zero);
    l0 = _mm256_add_epi32(l0, s0);
    l1 = _mm256_add_epi32(l1, s1);
    l2 = _mm256_add_epi32(l2, s2);
    l3 = _mm256_add_epi32(l3, s3);
    // l * 255 / 65536, rounded
#define TONMIRA_SCALED(l) \
  _mm256_srai_epi32(_mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(l, 8), l), half), 16)
    // The packs work within 128-bit halves; the permute puts the columns back in order.
    const __m256i bytes =
        _mm256_packus_epi16(_mm256_packs_epi32(TONMIRA_SCALED(l0), TONMIRA_SCALED(l1)),
                            _mm256_packs_epi32(TONMIRA_SCALED(l2), TONMIRA_SCALED(l3)));
#undef TONMIRA_SCALED
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_permutevar8x32_epi32(bytes, order));
  }
}
#endif

bool TraceRasteriser::has_wide_rows() {
#if defined(TONMIRA_AVX2_ROWS)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
#else
  return false;
#endif
}

void TraceRasteriser::accumulate_strip(int strip) {
#if defined(TONMIRA_AVX2_ROWS)
  if (wide_rows_) {
    accumulate_strip_avx2(strip);
    return;
  }
#endif
  alignas(16) std::int32_t slope[STRIP] = {};
  alignas(16) std::int32_t level[STRIP] = {};
  // Above the strip's first knot and below its last the coverage is zero.
  for (int r = 0; r < box_height_; ++r) {
    if (r < strip_top_ || r >= strip_bottom_) {
      std::memset(out_ + static_cast<std::ptrdiff_t>(r) * stride_ + strip, 0, STRIP);
      continue;
    }
    std::int32_t* d = second_diff_.data() + static_cast<std::ptrdiff_t>(r) * STRIP;
    std::uint8_t* out = out_ + static_cast<std::ptrdiff_t>(r) * stride_ + strip;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(32768);
    auto step = [&](int x) {
      __m128i* dp = reinterpret_cast<__m128i*>(d + x);
      __m128i* sp = reinterpret_cast<__m128i*>(slope + x);
      __m128i* lp = reinterpret_cast<__m128i*>(level + x);
      const __m128i s = _mm_add_epi32(_mm_load_si128(sp), _mm_loadu_si128(dp));
      const __m128i l = _mm_add_epi32(_mm_load_si128(lp), s);
      _mm_store_si128(sp, s);
      _mm_store_si128(lp, l);
      _mm_storeu_si128(dp, zero);
      // l * 255 / 65536, rounded
      return _mm_srai_epi32(_mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(l, 8), l), half), 16);
    };
    for (int x = 0; x < STRIP; x += 16) {
      const __m128i a = _mm_packs_epi32(step(x), step(x + 4));
      const __m128i b = _mm_packs_epi32(step(x + 8), step(x + 12));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(a, b));
    }
#else
    for (int x = 0; x < STRIP; ++x) {
      slope[x] += d[x];
      level[x] += slope[x];
      d[x] = 0;
      out[x] = static_cast<std::uint8_t>(std::clamp((level[x] * 255 + 32768) >> 16, 0, 255));
    }
#endif
  }
}

}  // namespace tonmira::ui
