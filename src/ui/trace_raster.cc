#include "ui/trace_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ui/cairo_ptr.h"

namespace tonmira::ui {

namespace {

constexpr double MITER_LIMIT = 10.0;  // cairo's default

// Each device column is cut into sub-columns; across one, the union's top
// and bottom are taken as straight, and their exact area goes into the
// rows. Where the union is not a single interval at both ends (the caps,
// a rare gap), the sub-column is sampled finely instead.
constexpr int SUBCOLUMNS = 4;
constexpr int FINE_SAMPLES = 8;

constexpr double UNIT = 65536.0;  // full coverage in the sums
constexpr double FLAT = 1.0 / 16;  // an edge rising less than this counts as flat

std::int32_t fixed(double v) { return static_cast<std::int32_t>(std::lrint(v * UNIT)); }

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

void TraceRasteriser::draw(cairo_t* cr, const TracePolyline& trace) {
  if (trace.count < 2) return;  // a lone point strokes nothing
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
    return;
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

  const TraceMask m = rasterise(device_y_.data(), trace.count, ox + trace.x0 * sx, sx,
                                sx * TRACE_LINE_WIDTH / 2.0);
  if (m.box_width == 0) return;

  // The mask's pixels are the target's: the pattern maps user space onto
  // them by the same scale and an integer offset, so cairo composites the
  // mask without resampling.
  CairoPtr<cairo_surface_t> surface(cairo_image_surface_create_for_data(
      const_cast<unsigned char*>(m.data), CAIRO_FORMAT_A8, m.box_width, m.box_height, m.stride));
  CairoPtr<cairo_pattern_t> pattern(cairo_pattern_create_for_surface(surface.get()));
  cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_NEAREST);
  cairo_matrix_t to_mask;
  cairo_matrix_init_translate(&to_mask, -m.box_x, -m.box_y);
  cairo_matrix_multiply(&to_mask, &to_pixels, &to_mask);
  cairo_pattern_set_matrix(pattern.get(), &to_mask);
  cairo_mask(cr, pattern.get());
  // The buffer is ours and changes with the next draw: detach any copy a
  // backend might still want to take.
  cairo_surface_finish(surface.get());
}

TraceMask TraceRasteriser::rasterise(const double* y, std::size_t count, double x0,
                                     double step, double half_width) {
  pieces_.clear();
  if (count < 2 || !(step > 0.0) || !(half_width > 0.0)) return {};
  extent_x0_ = extent_y0_ = std::numeric_limits<double>::infinity();
  extent_x1_ = extent_y1_ = -std::numeric_limits<double>::infinity();
  build_pieces(y, count, x0, step, half_width);
  if (pieces_.empty()) return {};

  box_x_ = static_cast<int>(std::floor(extent_x0_));
  box_width_ = std::max(1, static_cast<int>(std::ceil(extent_x1_)) - box_x_);
  box_y_ = static_cast<int>(std::floor(extent_y0_));
  // A knot adds to its row and the two below it.
  box_height_ = static_cast<int>(std::floor(extent_y1_)) + 3 - box_y_;
  stride_ = (box_width_ + 15) / 16 * 16;  // whole steps of the row pass
  const std::size_t cells = static_cast<std::size_t>(stride_) * static_cast<std::size_t>(box_height_);
  if (second_diff_.size() < cells) second_diff_.resize(cells, 0);
  if (mask_.size() < cells) mask_.resize(cells);

  bucket_pieces();
  carried_column_ = -1;
  for (int column = 0; column < box_width_; ++column) fill_column(column);
  accumulate_rows();
  return {mask_.data(), stride_, box_x_, box_y_, box_width_, box_height_};
}

void TraceRasteriser::add_polygon(const Point* p, int n) {
  Piece piece{};
  double cx = 0.0, cy = 0.0, area = 0.0;
  piece.x_min = piece.x_max = p[0].x;
  for (int i = 0; i < n; ++i) {
    const Point& a = p[i];
    const Point& b = p[(i + 1) % n];
    cx += a.x;
    cy += a.y;
    area += a.x * b.y - b.x * a.y;
    piece.x_min = std::min(piece.x_min, a.x);
    piece.x_max = std::max(piece.x_max, a.x);
    extent_y0_ = std::min(extent_y0_, a.y);
    extent_y1_ = std::max(extent_y1_, a.y);
  }
  if (std::fabs(area) < 1e-9) return;
  cx /= n;
  cy /= n;
  piece.origin = p[0].x;

  Line lower[4], upper[4];
  int lowers = 0, uppers = 0;
  for (int i = 0; i < n; ++i) {
    const Point& a = p[i];
    const Point& b = p[(i + 1) % n];
    const double dx = b.x - a.x;
    // A vertical edge is already the end of the x-range.
    if (std::fabs(dx) < 1e-9) continue;
    const double slope = (b.y - a.y) / dx;
    const Line line{slope, a.y + slope * (piece.origin - a.x)};
    // The centroid lies inside, so it tells which side the edge bounds.
    if (cy > line.slope * (cx - piece.origin) + line.at_origin)
      lower[lowers++] = line;
    else
      upper[uppers++] = line;
  }
  if (lowers == 0 || uppers == 0) return;
  for (int i = 0; i < lowers; ++i) piece.lines[i] = lower[i];
  for (int i = 0; i < uppers; ++i) piece.lines[lowers + i] = upper[i];
  piece.lower = static_cast<std::uint8_t>(lowers);
  piece.count = static_cast<std::uint8_t>(lowers + uppers);
  extent_x0_ = std::min(extent_x0_, piece.x_min);
  extent_x1_ = std::max(extent_x1_, piece.x_max);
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
    const double length = std::hypot(step, dy);
    const Point dir{step / length, dy / length};
    const Point normal{-dir.y * half_width, dir.x * half_width};
    const Point quad[4] = {{a.x + normal.x, a.y + normal.y},
                           {b.x + normal.x, b.y + normal.y},
                           {b.x - normal.x, b.y - normal.y},
                           {a.x - normal.x, a.y - normal.y}};
    add_polygon(quad, 4);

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
  auto range = [&](const Piece& p) {
    const int first = std::max(0, static_cast<int>(std::ceil(p.x_min)) - 1 - box_x_);
    const int last = std::min(box_width_ - 1, static_cast<int>(std::floor(p.x_max)) - box_x_);
    return std::pair{first, last};
  };
  for (const Piece& p : pieces_) {
    const auto [first, last] = range(p);
    for (int c = first; c <= last; ++c) ++bucket_start_[static_cast<std::size_t>(c) + 1];
  }
  for (std::size_t c = 0; c < columns; ++c) bucket_start_[c + 1] += bucket_start_[c];
  bucket_items_.resize(bucket_start_[columns]);
  std::vector<std::uint32_t>& fill = bucket_fill_;
  fill.assign(bucket_start_.begin(), bucket_start_.end() - 1);
  for (std::uint32_t i = 0; i < pieces_.size(); ++i) {
    const auto [first, last] = range(pieces_[i]);
    for (int c = first; c <= last; ++c) bucket_items_[fill[static_cast<std::size_t>(c)]++] = i;
  }
}

std::size_t TraceRasteriser::cross_section(const std::uint32_t* first, const std::uint32_t* last,
                                           double x) {
  scratch_.clear();
  for (const std::uint32_t* it = first; it != last; ++it) {
    const Piece& p = pieces_[*it];
    if (x < p.x_min || x > p.x_max) continue;
    const double dx = x - p.origin;
    double lo = -std::numeric_limits<double>::infinity();
    double hi = std::numeric_limits<double>::infinity();
    for (int i = 0; i < p.lower; ++i) lo = std::max(lo, p.lines[i].slope * dx + p.lines[i].at_origin);
    for (int i = p.lower; i < p.count; ++i)
      hi = std::min(hi, p.lines[i].slope * dx + p.lines[i].at_origin);
    if (hi > lo) scratch_.push_back({lo, hi});
  }
  for (std::size_t i = 1; i < scratch_.size(); ++i)
    for (std::size_t j = i; j > 0 && scratch_[j].lo < scratch_[j - 1].lo; --j)
      std::swap(scratch_[j], scratch_[j - 1]);
  merged_.clear();
  for (const Interval& v : scratch_) {
    // Pieces that abut along an edge meet within rounding.
    if (!merged_.empty() && v.lo <= merged_.back().hi + 1e-7)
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
  const double row = std::floor(y);
  const double f = y - row;
  const std::int32_t e0 = fixed(signed_width * (f - 1.0));
  const std::int32_t e2 = fixed(signed_width * f);
  std::int32_t* d = second_diff_.data() +
                    static_cast<std::ptrdiff_t>(static_cast<int>(row) - box_y_) * stride_ + column;
  d[0] += e0;
  d[stride_] += -e0 - e2;
  d[2 * stride_] += e2;
}

void TraceRasteriser::add_knot(int column, double y, double weight, std::int32_t total) {
  const double row = std::floor(y);
  const double f = y - row;
  const std::int32_t e0 = fixed(weight * (1.0 - f) * (1.0 - f));
  const std::int32_t e2 = fixed(weight * f * f);
  std::int32_t* d = second_diff_.data() +
                    static_cast<std::ptrdiff_t>(static_cast<int>(row) - box_y_) * stride_ + column;
  d[0] += e0;
  d[stride_] += total - e0 - e2;
  d[2 * stride_] += e2;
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

// Two running sums down every column turn the second differences into
// coverage; row by row, so that the work runs across contiguous columns.
// On x86 SSE2's saturating packs clamp to a byte for free.
void TraceRasteriser::accumulate_rows() {
  const auto width = static_cast<std::size_t>(stride_);
  slope_.assign(width, 0);
  level_.assign(width, 0);
  std::int32_t* slope = slope_.data();
  std::int32_t* level = level_.data();
  for (int r = 0; r < box_height_; ++r) {
    std::int32_t* d = second_diff_.data() + static_cast<std::ptrdiff_t>(r) * stride_;
    std::uint8_t* out = mask_.data() + static_cast<std::ptrdiff_t>(r) * stride_;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(32768);
    auto step = [&](std::size_t x) {
      __m128i* dp = reinterpret_cast<__m128i*>(d + x);
      __m128i* sp = reinterpret_cast<__m128i*>(slope + x);
      __m128i* lp = reinterpret_cast<__m128i*>(level + x);
      const __m128i s = _mm_add_epi32(_mm_loadu_si128(sp), _mm_loadu_si128(dp));
      const __m128i l = _mm_add_epi32(_mm_loadu_si128(lp), s);
      _mm_storeu_si128(sp, s);
      _mm_storeu_si128(lp, l);
      _mm_storeu_si128(dp, zero);
      // l * 255 / 65536, rounded
      return _mm_srai_epi32(_mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(l, 8), l), half), 16);
    };
    for (std::size_t x = 0; x < width; x += 16) {
      const __m128i a = _mm_packs_epi32(step(x), step(x + 4));
      const __m128i b = _mm_packs_epi32(step(x + 8), step(x + 12));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(a, b));
    }
#else
    for (std::size_t x = 0; x < width; ++x) {
      slope[x] += d[x];
      level[x] += slope[x];
      d[x] = 0;
      out[x] = static_cast<std::uint8_t>(std::clamp((level[x] * 255 + 32768) >> 16, 0, 255));
    }
#endif
  }
}

}  // namespace tonmira::ui
