// The rasterised trace against cairo's own 2-pixel stroke of the same
// polyline, on image surfaces at device scale 1 and 2. Both pictures are
// written as PNG when they differ; TRACE_PICTURES=DIR writes every pair.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/pixels.h"
#include "support/trace_cases.h"
#include "ui/trace_raster.h"
#include "ui/waveform_view.h"

namespace tonmira::testing {
namespace {

constexpr int WIDTH = 900;
constexpr int HEIGHT = 378;

// Runs a case through the view's own snapshot and point code, so both renderers get identical y
// values. The zoom is the reciprocal of the amplitude, so the case must leave a nonzero gain.
std::vector<double> trace_of(const TraceCase& c) {
  auto shared = tone::make_tone_state(c.sample_rate);
  // The guard is a temporary: the lock is held while the ring is filled and released at the
  // semicolon, before the snapshot is taken.
  fill_ring(*shared->lock(), c);
  auto snap = std::make_unique<ui::WaveformSnapshot>();
  EXPECT_TRUE(ui::take_snapshot(*shared, *snap));
  std::vector<double> y;
  ui::trace_points(*snap, WIDTH, HEIGHT, 1.0 / (snap->gain * tone::HEADROOM), y);
  return y;
}

// Shared by both renderers, so a colour change cannot show up as a geometry difference.
void set_trace_source(cairo_t* cr) { cairo_set_source_rgb(cr, 0.20, 0.90, 0.30); }

// cairo's stroke with a fresh context's joins and caps: the reference.
ui::CairoPtr<cairo_surface_t> stroked(const std::vector<double>& y, int scale) {
  auto surface = make_target(WIDTH, HEIGHT, scale);
  ui::CairoPtr<cairo_t> cr(cairo_create(surface.get()));
  set_trace_source(cr.get());
  // In user units, so at device scale 2 the line is 4 device pixels wide.
  cairo_set_line_width(cr.get(), 2.0);
  for (std::size_t c = 0; c < y.size(); ++c) {
    if (c == 0)
      cairo_move_to(cr.get(), 14.0, y[0]);
    else
      cairo_line_to(cr.get(), 14.0 + static_cast<double>(c), y[c]);
  }
  cairo_stroke(cr.get());
  return surface;
}

ui::CairoPtr<cairo_surface_t> rasterised(const std::vector<double>& y, int scale,
                                         ui::TraceRasteriser& raster) {
  auto surface = make_target(WIDTH, HEIGHT, scale);
  ui::CairoPtr<cairo_t> cr(cairo_create(surface.get()));
  set_trace_source(cr.get());
  // The 14.0 must match the x origin in stroked, or the pictures shift against each other.
  raster.draw(cr.get(), {y.data(), y.size(), 14.0});
  return surface;
}

TEST(TracePicture, MatchesCairosStrokeForEveryTraceAtScaleOneAndTwo) {
  const char* keep = std::getenv("TRACE_PICTURES");
  ui::TraceRasteriser raster;  // reused, as the view reuses it
  for (int scale : {1, 2}) {
    for (const TraceCase& c : trace_cases()) {
      SCOPED_TRACE(c.name + " at scale " + std::to_string(scale));
      const auto y = trace_of(c);
      const auto ours = rasterised(y, scale, raster);
      const auto theirs = stroked(y, scale);
      const Comparison cmp = compare_pictures(ours.get(), theirs.get());
      const double coverage = cmp.coverage_a / cmp.coverage_b;
      // Requiring touched pixels keeps two blank pictures from passing. The two shares allow many
      // small edge differences but few large ones: 5% may be off by more than 16/255, only 0.5% by
      // more than 64/255. The coverage ratio catches a line that is slightly too thick or thin
      // throughout: 1.03 fails even if both shares pass.
      const bool same = cmp.touched > 0 && cmp.share_16() >= 0.95 && cmp.share_64() >= 0.995 &&
                        std::abs(coverage - 1.0) <= 0.02;
      // Not an ASSERT, so a mismatch still reaches the saving below and the remaining cases run.
      EXPECT_TRUE(same) << cmp.touched << " pixels touched, " << cmp.share_16()
                        << " within 16/255, " << cmp.share_64() << " within 64/255, coverage "
                        << coverage << " of cairo's";
      if (keep || !same) {
        // Without TRACE_PICTURES, failing pairs land in the working directory. The scale suffix
        // keeps a case's two pairs from overwriting each other.
        const std::string stem = std::string(keep ? keep : ".") + "/" + c.name + "_x" +
                                 std::to_string(scale);
        std::printf("%-34s x%d  16: %.4f  64: %.4f  coverage %.4f  %s_{ours,cairo}.png\n",
                    c.name.c_str(), scale, cmp.share_16(), cmp.share_64(), coverage, stem.c_str());
        save_png(ours.get(), stem + "_ours.png");
        save_png(theirs.get(), stem + "_cairo.png");
      }
    }
  }
}

}  // namespace
}  // namespace tonmira::testing
