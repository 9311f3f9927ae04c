// The waveform's trace: a polyline with one vertex per pixel column,
// stroked 2 px wide with cairo's default joins and caps (miter, limit 10;
// butt). cairo strokes such a dense zigzag slowly, so the stroke's coverage
// is computed here, column by column, into an A8 mask that is composited
// once in the current source; on an image target it is blended into the
// pixels here, to the byte as cairo would. Runs on the UI thread only.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/cairo_ptr.h"

namespace tonmira::ui {

inline constexpr double TRACE_LINE_WIDTH = 2.0;

// Vertex c lies at (x0 + c, y[c]) in user space.
struct TracePolyline {
  const double* y = nullptr;
  std::size_t count = 0;
  double x0 = 0.0;
};

// cairo's own stroke of the trace: the fallback for contexts the
// rasteriser does not handle.
void stroke_trace(cairo_t* cr, const TracePolyline& trace);

// Coverage of a stroked polyline in device pixels; box_* give the mask's
// place on the target and its size.
struct TraceMask {
  const std::uint8_t* data = nullptr;
  int stride = 0;
  int box_x = 0, box_y = 0, box_width = 0, box_height = 0;
};

// The target's device pixels that a draw may have changed; all of them
// when cairo stroked the trace.
struct TouchedPixels {
  bool all = false;
  int x = 0, y = 0, width = 0, height = 0;
};

// Keeps its buffers from one draw to the next, so a steady trace costs no
// allocation.
class TraceRasteriser {
 public:
  // Composites the stroked trace in the current source. The context must
  // map user space to device pixels by a translation and one positive
  // scale (GTK's device scale); otherwise cairo strokes it.
  TouchedPixels draw(cairo_t* cr, const TracePolyline& trace);

  // The coverage of vertices (x0 + c * step, y[c]) in device pixels,
  // stroked half_width on each side; every y finite. Empty when nothing is
  // touched. The mask stays valid until the next call.
  TraceMask rasterise(const double* y, std::size_t count, double x0, double step,
                      double half_width);

  // The row pass runs on AVX2 where the processor has it, on SSE2 (or
  // plain C++) otherwise; tests run both.
  static bool has_wide_rows();
  void use_wide_rows(bool on) { wide_rows_ = on && has_wide_rows(); }
  // Off: every target gets the mask composited by cairo. The blend in
  // place gives the same bytes; tests compare the two.
  void use_own_blend(bool on) { own_blend_ = on; }

 private:
  struct Line {
    double slope, at_origin;  // y = slope * (x - origin) + at_origin
  };
  // A convex polygon as the x-range it spans and the lines that bound it
  // from above and below: its cross-section at any x is one interval.
  // Two lines a side, a side with one repeats it; a polygon with more is
  // cut in two.
  struct Piece {
    double x_min, x_max, origin;
    Line lower[2];  // y >= both
    Line upper[2];  // y <= both
  };
  struct Interval {
    double lo, hi;
  };
  struct Point {
    double x, y;
  };
  // Where the blend in place writes: the image's pixels, device pixels
  // [x0, x1) x [y0, y1) of it, and the source as the image stores it.
  struct Blend {
    std::uint8_t* data = nullptr;
    int stride = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::uint32_t pixel = 0;
  };

  // Builds the pieces and the box; false when nothing is touched.
  bool plan(const double* y, std::size_t count, double x0, double step, double half_width);
  // The box's coverage into rows of out, stride bytes apart; the stride
  // covers the box's width rounded up to whole strips.
  void write_mask(std::uint8_t* out, int stride);
  static int strip_width(int width);
  void add_polygon(const Point* p, int n);
  void add_segment(const Point& a, const Point& b, const Point& dir, double half_width);
  void build_pieces(const double* y, std::size_t count, double x0, double step,
                    double half_width);
  void bucket_pieces();
  // Union of the cross-sections at x of the pieces of one column.
  std::size_t cross_section(const std::uint32_t* first, const std::uint32_t* last, double x);
  void add_flat_edge(int column, double y, double signed_width);
  void add_sloped_edge(int column, double ya, double yb, double signed_width);
  void add_knot(int column, double y, double weight, std::int32_t total);
  void fill_column(int column);
  void accumulate_strip(int strip);
  void accumulate_strip_avx2(int strip);
  // True when the target is an image that the trace can be blended into
  // here, in an opaque solid source by OVER, within one clip rectangle on
  // whole pixels; fills blend_.
  bool prepare_blend(cairo_t* cr, cairo_surface_t* target, const cairo_matrix_t& to_pixels);
  std::uint32_t source_pixel(double r, double g, double b);
  void blend_mask();

  std::vector<Piece> pieces_;
  std::vector<std::uint32_t> bucket_start_;
  std::vector<std::uint32_t> bucket_items_;
  std::vector<std::uint32_t> bucket_fill_;
  std::vector<Interval> merged_;
  std::vector<Interval> pending_;
  std::vector<std::pair<int, int>> piece_columns_;
  std::vector<std::pair<int, int>> strip_rows_;  // each strip's rows with coverage
  // Second differences down each column of a strip, in 1/65536 of full
  // coverage, row-major. Two running sums give the coverage; the pass that
  // reads them leaves them zero for the next strip.
  std::vector<std::int32_t> second_diff_;
  std::vector<std::uint8_t> mask_;
  std::uint8_t* out_ = nullptr;
  // The mask that draw() composites: an image like the target, so that on
  // X11 it lies in shared memory and the server reads it where it is. The
  // target's device it was made for is held, so that its address stays its.
  CairoPtr<cairo_surface_t> surface_;
  CairoPtr<cairo_device_t> surface_device_;
  int surface_width_ = 0, surface_height_ = 0;
  std::vector<double> device_y_;
  bool wide_rows_ = has_wide_rows();
  bool own_blend_ = true;
  Blend blend_{};
  double source_rgb_[3] = {-1.0, -1.0, -1.0};  // the colour source_pixel_ was made for
  std::uint32_t source_pixel_ = 0;
  int strip_top_ = 0, strip_bottom_ = 0;  // rows the strip's knots touch
  int carried_column_ = -1;
  std::size_t carried_count_ = 0;
  Interval carried_{};
  double extent_x0_ = 0, extent_x1_ = 0, extent_y0_ = 0, extent_y1_ = 0;
  int box_x_ = 0, box_y_ = 0, box_width_ = 0, box_height_ = 0, stride_ = 0;
};

}  // namespace tonmira::ui
