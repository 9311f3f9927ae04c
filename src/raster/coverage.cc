#include "raster/coverage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(TONMIRA_AVX2_ROWS)
#include <immintrin.h>
#endif

namespace tonmira::raster {

namespace {

// Each device column is cut into sub-columns; across one, the union's top
// and bottom are taken as straight, and their exact area goes into the
// rows. Where the union is not a single interval at both ends (the caps,
// a rare gap), the sub-column is sampled finely instead.
constexpr int SUBCOLUMNS = 4;
constexpr int FINE_SAMPLES = 8;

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

}  // namespace

void Coverage::write(const Stroke& stroke, std::uint8_t* out, int stride, bool wide) {
  pieces_ = stroke.pieces().data();
  piece_count_ = stroke.pieces().size();
  box_x_ = stroke.box().x;
  box_y_ = stroke.box().y;
  box_width_ = stroke.box().width;
  box_height_ = stroke.box().height;
  out_ = out;
  stride_ = stride;
  wide_ = wide;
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

// Column c lists the pieces whose x-range meets [c, c + 1].
void Coverage::bucket_pieces() {
  const auto columns = static_cast<std::size_t>(box_width_);
  bucket_start_.assign(columns + 1, 0);
  piece_columns_.resize(piece_count_);
  for (std::size_t i = 0; i < piece_count_; ++i) {
    const Piece& p = pieces_[i];
    const int first = std::max(0, static_cast<int>(std::ceil(p.x_min)) - 1 - box_x_);
    const int last = std::min(box_width_ - 1, static_cast<int>(std::floor(p.x_max)) - box_x_);
    piece_columns_[i] = {first, last};
    for (int c = first; c <= last; ++c) ++bucket_start_[static_cast<std::size_t>(c) + 1];
  }
  for (std::size_t c = 0; c < columns; ++c) bucket_start_[c + 1] += bucket_start_[c];
  bucket_items_.resize(bucket_start_[columns]);
  bucket_fill_.assign(bucket_start_.begin(), bucket_start_.end() - 1);
  for (std::uint32_t i = 0; i < piece_count_; ++i) {
    const auto [first, last] = piece_columns_[i];
    for (int c = first; c <= last; ++c) bucket_items_[bucket_fill_[static_cast<std::size_t>(c)]++] = i;
  }
}

// Usually the pieces' intervals chain into one as they come, in the
// polyline's order; what does not join the chain at once is tried again,
// and a true gap is sorted out at the end.
std::size_t Coverage::cross_section(const std::uint32_t* first, const std::uint32_t* last,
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
void Coverage::add_flat_edge(int column, double y, double signed_width) {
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

void Coverage::add_knot(int column, double y, double weight, std::int32_t total) {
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
void Coverage::add_sloped_edge(int column, double ya, double yb, double signed_width) {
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

void Coverage::fill_column(int column) {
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
__attribute__((target("avx2"))) void Coverage::accumulate_strip_avx2(int strip) {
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

bool cpu_has_avx2() {
#if defined(TONMIRA_AVX2_ROWS)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
#else
  return false;
#endif
}

void Coverage::accumulate_strip(int strip) {
#if defined(TONMIRA_AVX2_ROWS)
  if (wide_) {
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

}  // namespace tonmira::raster
