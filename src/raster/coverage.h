// Inside the rasteriser: the coverage of a stroke's pieces in an A8 mask,
// exact area per sub-column, summed by SSE2 or AVX2 row passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "raster/geometry.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define TONMIRA_AVX2_ROWS 1
#endif

namespace tonmira::raster {

// Columns are filled and summed a strip at a time, so that the strip's
// second differences stay in cache while the column fills scatter into them.
inline constexpr int STRIP = 32;

// A mask row holds the box's width rounded up to whole strips.
inline int strip_width(int width) { return (width + STRIP - 1) / STRIP * STRIP; }

bool cpu_has_avx2();

class Coverage {
 public:
  // The stroke's box into rows of out, stride bytes apart (at least
  // strip_width of the box); wide picks the AVX2 row pass.
  void write(const Stroke& stroke, std::uint8_t* out, int stride, bool wide);
  // For each strip, rows [first, second) of the box that may hold
  // coverage; the others are zero.
  const std::vector<std::pair<int, int>>& strip_rows() const { return strip_rows_; }

 private:
  struct Interval {
    double lo, hi;
  };

  void bucket_pieces();
  // Union of the cross-sections at x of the pieces of one column.
  std::size_t cross_section(const std::uint32_t* first, const std::uint32_t* last, double x);
  void add_flat_edge(int column, double y, double signed_width);
  void add_sloped_edge(int column, double ya, double yb, double signed_width);
  void add_knot(int column, double y, double weight, std::int32_t total);
  void fill_column(int column);
  void accumulate_strip(int strip);
  void accumulate_strip_avx2(int strip);

  const Piece* pieces_ = nullptr;
  std::size_t piece_count_ = 0;
  int box_x_ = 0, box_y_ = 0, box_width_ = 0, box_height_ = 0;
  std::uint8_t* out_ = nullptr;
  int stride_ = 0;
  bool wide_ = false;
  std::vector<std::uint32_t> bucket_start_;
  std::vector<std::uint32_t> bucket_items_;
  std::vector<std::uint32_t> bucket_fill_;
  std::vector<std::pair<int, int>> piece_columns_;
  std::vector<Interval> merged_;
  std::vector<Interval> pending_;
  std::vector<std::pair<int, int>> strip_rows_;
  // Second differences down each column of a strip, in 1/65536 of full
  // coverage, row-major. Two running sums give the coverage; the pass that
  // reads them leaves them zero for the next strip.
  std::vector<std::int32_t> second_diff_;
  int strip_top_ = 0, strip_bottom_ = 0;  // rows the strip's knots touch
  int carried_column_ = -1;
  std::size_t carried_count_ = 0;
  Interval carried_{};
};

}  // namespace tonmira::raster
