/*
 * Paints an opaque solid colour through a coverage mask straight into the pixels of a cairo image
 * surface. A call to prepare must return true first: it turns down targets and drawing states that
 * the arithmetic does not cover, and keeps the writable rectangle, the pixel memory and the colour
 * in stored form. Then blend walks that rectangle by row and strip and hands each run to a row
 * function. The AVX2, SSE2 and scalar paths give the same bytes, so choosing between them affects
 * speed alone. The pixel memory stays the surface's, which must outlive the blend.
 */
#include "raster/blend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster/coverage.h"
#include "util/cairo_ptr.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(TONMIRA_AVX2_ROWS)
#include <immintrin.h>
#endif

namespace tonmira::raster {

namespace {

// x * a / 255 rounded, as pixman computes it.
std::uint32_t mul_un8(std::uint32_t x, std::uint32_t a) {
  // Exact at the ends: 255 * 255 gives t = 65153, and (65153 + 254) >> 8 is 255, so full coverage
  // keeps the value.
  const std::uint32_t t = x * a + 128;
  return (t + (t >> 8)) >> 8;
}

// OVER of an opaque pixel through coverage m, channel by channel, in
// pixman's arithmetic: the same bytes as cairo's composite of the mask.
std::uint32_t over_covered(std::uint32_t source, std::uint32_t m, std::uint32_t dst) {
  // The source's alpha is 255, so its covered alpha is m itself and the destination's share is 255
  // - m. A translucent source would need another factor.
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
  // The high half of t * 0x0101 equals (t + (t >> 8)) >> 8. The largest t is 65153, which fits 16
  // bits only unsigned, hence the unsigned multiply.
  const auto mul = [&](__m128i a, __m128i b) {
    return _mm_mulhi_epu16(_mm_adds_epu16(_mm_mullo_epi16(a, b), round), spread);
  };
  for (; x + 4 <= n; x += 4) {
    std::uint32_t m4 = 0;
    std::memcpy(&m4, mask + x, 4);
    if (m4 == 0) continue;
    auto* d = reinterpret_cast<__m128i*>(dst + x);
    // The general path would give the source unchanged here, as the destination's factor is 0;
    // storing it at once saves reading the target.
    if (m4 == 0xffffffffu) {
      _mm_storeu_si128(d, _mm_set1_epi32(static_cast<int>(source)));
      continue;
    }
    __m128i m = _mm_cvtsi32_si128(static_cast<int>(m4));
    m = _mm_unpacklo_epi8(m, m);
    m = _mm_unpacklo_epi16(m, m);  // each coverage byte in its pixel's four channels
    const __m128i m_lo = _mm_unpacklo_epi8(m, zero), m_hi = _mm_unpackhi_epi8(m, zero);
    const __m128i v = _mm_loadu_si128(d);
    // For a byte, XOR with 255 is 255 - m: coverage 100 leaves 155 for the destination.
    const __m128i d_lo = mul(_mm_unpacklo_epi8(v, zero), _mm_xor_si128(m_lo, ones));
    const __m128i d_hi = mul(_mm_unpackhi_epi8(v, zero), _mm_xor_si128(m_hi, ones));
    const __m128i s = _mm_packus_epi16(mul(src, m_lo), mul(src, m_hi));
    _mm_storeu_si128(d, _mm_adds_epu8(s, _mm_packus_epi16(d_lo, d_hi)));
  }
#endif
  // Takes the last one to three pixels, or the whole row without SSE2.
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
  // Multiplying a zero-extended coverage byte by this copies it into all four bytes: 0x80 becomes
  // 0x80808080.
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

// The stored rectangle and pointer count only after a true result; a false one can leave them from
// an earlier call or partly updated.
bool ImageBlend::prepare(cairo_t* cr, cairo_surface_t* target, const cairo_matrix_t& to_pixels,
                         const Box& box) {
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  const cairo_format_t format = cairo_image_surface_get_format(target);
  // Both formats hold 32 bits a pixel, which the row functions rely on.
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
  if (cairo_get_operator(cr) != CAIRO_OPERATOR_OVER) return false;
  double r = 0.0, g = 0.0, b = 0.0, a = 0.0;
  // Reading the colour fails for a pattern that is not solid, so gradients and surfaces are turned
  // down here.
  if (cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &b, &a) != CAIRO_STATUS_SUCCESS ||
      a != 1.0)
    return false;

  // The list has to be destroyed even when its status is an error, so the rectangle is copied out
  // before any return.
  cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(cr);
  const bool one = clips->status == CAIRO_STATUS_SUCCESS && clips->num_rectangles == 1;
  const cairo_rectangle_t clip = one ? clips->rectangles[0] : cairo_rectangle_t{};
  cairo_rectangle_list_destroy(clips);
  if (!one) return false;
  // The clip in device pixels; a fractional edge would be antialiased.
  int edge[4] = {};
  // Only xx, x0 and y0 are read, so the matrix must scale both axes alike, without rotation or
  // shear. With x0 = 10 and xx = 2, a clip from x = 5 of width 20 spans pixels 20 to 60.
  const double at[4] = {to_pixels.x0 + clip.x * to_pixels.xx, to_pixels.y0 + clip.y * to_pixels.xx,
                        to_pixels.x0 + (clip.x + clip.width) * to_pixels.xx,
                        to_pixels.y0 + (clip.y + clip.height) * to_pixels.xx};
  for (int i = 0; i < 4; ++i) {
    const double whole = std::nearbyint(at[i]);
    // Written as negated comparisons so that NaN fails too; the size limit keeps the cast to int
    // in range.
    if (!(std::fabs(at[i] - whole) < 1e-6) || !(std::fabs(whole) < 1e8)) return false;
    edge[i] = static_cast<int>(whole);
  }
  // Clip, surface and box are intersected: clip 12 to 300, surface width 256 and a box of 100
  // columns from 20 give [20, 120).
  x0_ = std::max({edge[0], 0, box.x});
  y0_ = std::max({edge[1], 0, box.y});
  x1_ = std::min({edge[2], cairo_image_surface_get_width(target), box.x + box.width});
  y1_ = std::min({edge[3], cairo_image_surface_get_height(target), box.y + box.height});
  data_ = cairo_image_surface_get_data(target);
  stride_ = cairo_image_surface_get_stride(target);
  if (data_ == nullptr) return false;
  make_source_pixel(r, g, b);
  return true;
}

// The source as cairo stores it in a pixel, found by having cairo store it.
void ImageBlend::make_source_pixel(double r, double g, double b) {
  // The initial -1 matches no colour component, so the first call makes the pixel; later calls
  // with the same colour reuse it.
  if (r == source_rgb_[0] && g == source_rgb_[1] && b == source_rgb_[2]) return;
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
}

// Row by row, after the whole mask: a pass down each strip would stride
// across the image a page a row.
void ImageBlend::blend(const std::uint8_t* mask_rows, int stride, const Box& box,
                       const std::vector<std::pair<int, int>>& strip_rows, bool wide) const {
  // Rows count from the box's top, so this must be the box given to prepare, which keeps r0 from
  // going negative. With box.y = 40 and y0_ = 50, blending starts at mask row 10.
  const int r0 = y0_ - box.y, r1 = y1_ - box.y;
  for (int r = r0; r < r1; ++r) {
    // Points at the box's column 0, so one column index serves both mask and image.
    auto* row = reinterpret_cast<std::uint32_t*>(
                    data_ + static_cast<std::ptrdiff_t>(box.y + r) * stride_) +
                box.x;
    const std::uint8_t* mask = mask_rows + static_cast<std::ptrdiff_t>(r) * stride;
    for (std::size_t s = 0; s < strip_rows.size(); ++s) {
      if (r < strip_rows[s].first || r >= strip_rows[s].second) continue;
      const int strip = static_cast<int>(s) * STRIP;
      // Cuts the strip to the writable columns. With 32-column strips and columns 40 to 50
      // writable, strip 0 gets c0 = 40 and c1 = 32 and is skipped, while strip 1 blends 40 to 49.
      const int c0 = std::max(strip, x0_ - box.x);
      const int c1 = std::min(strip + STRIP, x1_ - box.x);
      if (c0 >= c1) continue;
#if defined(TONMIRA_AVX2_ROWS)
      // The caller may set wide only on a processor with AVX2, as nothing here checks; in a build
      // without the AVX2 rows it has no effect.
      if (wide) {
        blend_row_avx2(mask + c0, row + c0, c1 - c0, source_pixel_);
        continue;
      }
#endif
      blend_row(mask + c0, row + c0, c1 - c0, source_pixel_);
    }
  }
}

}  // namespace tonmira::raster
