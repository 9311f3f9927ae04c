// Inside the rasteriser: the stroke of a polyline as cairo builds it, cut
// into convex pieces whose cross-section at any x is one interval, and the
// box of device pixels they touch.
#pragma once

#include <cstddef>
#include <vector>

namespace tonmira::raster {

inline constexpr double MITER_LIMIT = 10.0;  // cairo's default

struct Line {
  double slope, at_origin;  // y = slope * (x - origin) + at_origin
};

// A convex polygon as the x-range it spans and the lines that bound it
// from above and below. Two lines a side, a side with one repeats it; a
// polygon with more is cut in two.
struct Piece {
  double x_min, x_max, origin;
  Line lower[2];  // y >= both
  Line upper[2];  // y <= both
};

struct Point {
  double x, y;
};

// Device pixels [x, x + width) x [y, y + height).
struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};

class Stroke {
 public:
  // The pieces of vertices (x0 + c * step, y[c]) stroked half_width on each
  // side, and their box; false when nothing is touched.
  bool build(const double* y, std::size_t count, double x0, double step, double half_width);

  const std::vector<Piece>& pieces() const { return pieces_; }
  // Rows reach two below the lowest edge: a knot of the coverage adds to
  // its row and the two below it.
  const Box& box() const { return box_; }

 private:
  void add_polygon(const Point* p, int n);
  void add_segment(const Point& a, const Point& b, const Point& dir, double half_width);
  void add_stroke(const double* y, std::size_t count, double x0, double step, double half_width);

  std::vector<Piece> pieces_;
  double extent_x0_ = 0, extent_x1_ = 0, extent_y0_ = 0, extent_y1_ = 0;
  Box box_;
};

}  // namespace tonmira::raster
