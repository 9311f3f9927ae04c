#include "raster/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tonmira::raster {

bool Stroke::build(const double* y, std::size_t count, double x0, double step, double half_width) {
  pieces_.clear();
  if (count < 2 || !(step > 0.0) || !(half_width > 0.0)) return false;
  // A segment and a join, cut in two at most, per vertex: no growth inside.
  pieces_.reserve(3 * count);
  extent_x0_ = extent_y0_ = std::numeric_limits<double>::infinity();
  extent_x1_ = extent_y1_ = -std::numeric_limits<double>::infinity();
  add_stroke(y, count, x0, step, half_width);
  if (pieces_.empty()) return false;

  box_.x = static_cast<int>(std::floor(extent_x0_));
  box_.width = std::max(1, static_cast<int>(std::ceil(extent_x1_)) - box_.x);
  box_.y = static_cast<int>(std::floor(extent_y0_));
  // A knot adds to its row and the two below it.
  box_.height = static_cast<int>(std::floor(extent_y1_)) + 3 - box_.y;
  return true;
}

void Stroke::add_polygon(const Point* p, int n) {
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
void Stroke::add_segment(const Point& a, const Point& b, const Point& dir,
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
void Stroke::add_stroke(const double* y, std::size_t count, double x0, double step,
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

}  // namespace tonmira::raster
