// The rasterised trace against cairo's own 2-pixel stroke of the same
// polyline, and the cached view against the view drawn wholly by cairo, on
// image surfaces at device scale 1 and 2: no display needed. Both pictures
// are written as PNG when they differ; TRACE_PICTURES=DIR writes every pair
// of traces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "support/pixels.h"
#include "support/stroked_waveform.h"
#include "support/trace_cases.h"
#include "support/trace_variants.h"
#include "raster/trace.h"
#include "ui/waveform_picture.h"
#include "ui/waveform_render.h"

namespace tonmira::testing {
namespace {

constexpr int WIDTH = 900;
constexpr int HEIGHT = 378;

std::vector<double> trace_of(const TraceCase& c) {
  auto shared = tone::make_tone_state(c.sample_rate);
  fill_ring(*shared->lock(), c);
  auto snap = std::make_unique<ui::WaveformSnapshot>();
  EXPECT_TRUE(ui::take_snapshot(*shared, *snap));
  std::vector<double> y;
  ui::trace_points(*snap, WIDTH, HEIGHT, ui::zoom_for(ui::shown_amplitude(*snap)), y);
  return y;
}

void set_trace_source(cairo_t* cr) { cairo_set_source_rgb(cr, 0.20, 0.90, 0.30); }

// cairo's stroke with a fresh context's joins and caps: the reference.
void stroke_reference(cairo_t* cr, const std::vector<double>& y) {
  set_trace_source(cr);
  cairo_set_line_width(cr, 2.0);
  for (std::size_t c = 0; c < y.size(); ++c)
    (c ? cairo_line_to : cairo_move_to)(cr, 14.0 + static_cast<double>(c), y[c]);
  cairo_stroke(cr);
}

// The program's rasteriser or a variant.
template <class Raster>
void rasterise(cairo_t* cr, const std::vector<double>& y, Raster& raster) {
  set_trace_source(cr);
  raster.draw(cr, {y.data(), y.size(), 14.0});
}

CairoPtr<cairo_surface_t> stroked(const std::vector<double>& y, int scale) {
  auto surface = make_target(WIDTH, HEIGHT, scale);
  CairoPtr<cairo_t> cr(cairo_create(surface.get()));
  stroke_reference(cr.get(), y);
  return surface;
}

template <class Raster>
CairoPtr<cairo_surface_t> rasterised(const std::vector<double>& y, int scale,
                                    Raster& raster) {
  auto surface = make_target(WIDTH, HEIGHT, scale);
  CairoPtr<cairo_t> cr(cairo_create(surface.get()));
  rasterise(cr.get(), y, raster);
  return surface;
}

// Ours and cairo's, each on a target of its own that `prepare` set up the
// same way (device offset, transformation).
template <class Prepare>
Comparison both_ways(const std::vector<double>& y, int scale, raster::TraceRasteriser& raster,
                     Prepare prepare) {
  auto ours = make_target(WIDTH, HEIGHT, scale);
  auto theirs = make_target(WIDTH, HEIGHT, scale);
  for (cairo_surface_t* s : {ours.get(), theirs.get()}) {
    CairoPtr<cairo_t> cr(prepare(s));
    if (s == ours.get())
      rasterise(cr.get(), y, raster);
    else
      stroke_reference(cr.get(), y);
  }
  return compare_pictures(ours.get(), theirs.get());
}

// Every trace of the table at both scales, with one row pass.
void expect_table_matches(TraceVariant& raster, const std::string& pass) {
  const char* keep = std::getenv("TRACE_PICTURES");
  for (int scale : {1, 2}) {
    for (const TraceCase& c : trace_cases()) {
      SCOPED_TRACE(c.name + " at scale " + std::to_string(scale) + ", " + pass);
      const auto y = trace_of(c);
      const auto ours = rasterised(y, scale, raster);
      const auto theirs = stroked(y, scale);
      const Comparison cmp = compare_pictures(ours.get(), theirs.get());
      const double coverage = cmp.coverage_a / cmp.coverage_b;
      const bool same = cmp.touched > 0 && cmp.share_16() >= 0.95 && cmp.share_64() >= 0.995 &&
                        std::abs(coverage - 1.0) <= 0.02;
      EXPECT_TRUE(same) << cmp.touched << " pixels touched, " << cmp.share_16()
                        << " within 16/255, " << cmp.share_64() << " within 64/255, coverage "
                        << coverage << " of cairo's";
      if (keep || !same) {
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

TEST(TracePicture, MatchesCairosStrokeForEveryTraceAtScaleOneAndTwo) {
  TraceVariant narrow({.wide_rows = false});  // reused, as the view reuses it
  expect_table_matches(narrow, "SSE2 or plain rows");
  if (TraceVariant::has_wide_rows()) {
    TraceVariant wide({.wide_rows = true});
    expect_table_matches(wide, "AVX2 rows");
  }
}

// The two row passes are two ways of writing the same coverage: every
// trace, at both scales, gives the same mask to the byte.
TEST(TracePicture, WideAndNarrowRowPassesGiveTheSameMask) {
  if (!TraceVariant::has_wide_rows()) GTEST_SKIP() << "no AVX2 on this processor";
  TraceVariant narrow({.wide_rows = false});
  TraceVariant wide({.wide_rows = true});
  for (const auto& c : trace_cases()) {
    for (int scale : {1, 2}) {
      SCOPED_TRACE(c.name + " at scale " + std::to_string(scale));
      auto y = trace_of(c);
      for (double& v : y) v *= scale;
      const auto a = narrow.rasterise(y.data(), y.size(), 14.0 * scale, scale, scale);
      const auto b = wide.rasterise(y.data(), y.size(), 14.0 * scale, scale, scale);
      ASSERT_EQ(std::tie(a.box_x, a.box_y, a.box_width, a.box_height, a.stride),
                std::tie(b.box_x, b.box_y, b.box_width, b.box_height, b.stride));
      ASSERT_NE(a.data, nullptr);
      long differ = 0;
      for (int row = 0; row < a.box_height; ++row) {
        for (int x = 0; x < a.box_width; ++x) {
          const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(a.stride) +
                                 static_cast<std::size_t>(x);
          differ += a.data[at] != b.data[at];
        }
      }
      EXPECT_EQ(differ, 0) << "mask bytes that differ";
    }
  }
}

// GTK draws a widget into a buffer with a device offset (GDK's paint
// buffers, Wayland's window shadows) and a translation to the widget.
// Fractional ones here, so that the rasteriser's pixel grid must be the
// target's for the pictures to agree.
TEST(TracePicture, LandsWhereCairoPutsItUnderOffsetsAndScale) {
  const auto y = trace_of({"", TraceCase::Shape::sine, 1000, 192000, 0.5});
  raster::TraceRasteriser raster;
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    const Comparison cmp = both_ways(y, scale, raster, [scale](cairo_surface_t* s) {
      cairo_surface_set_device_offset(s, -23.25 * scale, 11.0 * scale);
      cairo_t* cr = cairo_create(s);
      cairo_translate(cr, 31.0, -5.375);
      return cr;
    });
    ASSERT_GT(cmp.touched, 0);
    EXPECT_GE(cmp.share_16(), 0.95);
    EXPECT_GE(cmp.share_64(), 0.995);
    EXPECT_NEAR(cmp.coverage_a / cmp.coverage_b, 1.0, 0.02);
  }
}

// A context that is rotated or scaled unevenly gets cairo's own stroke:
// the same pixels as stroking the polyline there.
TEST(TracePicture, TransformedContextGetsCairosStroke) {
  const auto y = trace_of({"", TraceCase::Shape::sine, 1000, 48000, 0.01});
  raster::TraceRasteriser raster;
  for (int transform = 0; transform < 2; ++transform) {
    SCOPED_TRACE(transform ? "scaled 2 by 1" : "rotated");
    const Comparison cmp = both_ways(y, 1, raster, [transform](cairo_surface_t* s) {
      cairo_t* cr = cairo_create(s);
      if (transform)
        cairo_scale(cr, 2.0, 1.0);
      else
        cairo_rotate(cr, 0.05);
      return cr;
    });
    ASSERT_GT(cmp.touched, 0);
    EXPECT_EQ(cmp.within_16, cmp.touched);
    EXPECT_DOUBLE_EQ(cmp.coverage_a, cmp.coverage_b);
  }
}

// Blending the trace in place writes the bytes that cairo's composite of
// the same mask writes: over a picture, on both pixel formats that images
// of the view have, clipped or not, at both scales, with both row passes.
TEST(TracePicture, BlendInPlaceWritesCairosComposite) {
  const auto cases = trace_cases();
  for (bool wide : {false, true}) {
    if (wide && !TraceVariant::has_wide_rows()) break;
    TraceVariant own({.wide_rows = wide, .own_blend = true});
    TraceVariant cairos({.wide_rows = wide, .own_blend = false});
    for (cairo_format_t format : {CAIRO_FORMAT_ARGB32, CAIRO_FORMAT_RGB24}) {
      for (int scale : {1, 2}) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
          const bool clipped = i % 2 == 1;
          SCOPED_TRACE(cases[i].name + " at scale " + std::to_string(scale) +
                       (format == CAIRO_FORMAT_RGB24 ? ", RGB24" : ", ARGB32") +
                       (clipped ? ", clipped" : "") + (wide ? ", AVX2" : ""));
          const auto y = trace_of(cases[i]);
          CairoPtr<cairo_surface_t> pictures[2];
          for (int k = 0; k < 2; ++k) {
            pictures[k].reset(cairo_image_surface_create(format, WIDTH * scale, HEIGHT * scale));
            cairo_surface_set_device_scale(pictures[k].get(), scale, scale);
            CairoPtr<cairo_t> cr(cairo_create(pictures[k].get()));
            // Something under the trace in every channel, half transparent.
            CairoPtr<cairo_pattern_t> under(cairo_pattern_create_linear(0, 0, WIDTH, HEIGHT));
            cairo_pattern_add_color_stop_rgba(under.get(), 0, 0.9, 0.1, 0.5, 0.4);
            cairo_pattern_add_color_stop_rgba(under.get(), 1, 0.1, 0.6, 0.9, 1.0);
            cairo_set_source(cr.get(), under.get());
            cairo_paint(cr.get());
            if (clipped) {
              cairo_rectangle(cr.get(), 100, 150.5, 601, 80);
              cairo_clip(cr.get());
            }
            rasterise(cr.get(), y, k == 0 ? own : cairos);
          }
          cairo_surface_flush(pictures[0].get());
          cairo_surface_flush(pictures[1].get());
          const std::uint32_t used = format == CAIRO_FORMAT_RGB24 ? 0x00ffffffu : 0xffffffffu;
          long differ = 0, trace = 0;
          for (int row = 0; row < HEIGHT * scale; ++row) {
            const auto* a = reinterpret_cast<const std::uint32_t*>(
                cairo_image_surface_get_data(pictures[0].get()) +
                row * cairo_image_surface_get_stride(pictures[0].get()));
            const auto* b = reinterpret_cast<const std::uint32_t*>(
                cairo_image_surface_get_data(pictures[1].get()) +
                row * cairo_image_surface_get_stride(pictures[1].get()));
            for (int x = 0; x < WIDTH * scale; ++x) {
              if ((a[x] & used) != (b[x] & used)) ++differ;
              if ((b[x] >> 8 & 255) > 200) ++trace;
            }
          }
          EXPECT_GT(trace, 0);
          EXPECT_EQ(differ, 0);
        }
      }
    }
  }
}

// Trace-coloured pixels: green well above red and blue.
long trace_pixels(cairo_surface_t* picture) {
  long n = 0;
  const int w = cairo_image_surface_get_width(picture);
  const int h = cairo_image_surface_get_height(picture);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgba p = pixel(picture, x, y);
      if (p.g > 120 && p.g > 2 * p.r && p.g > 2 * p.b) ++n;
    }
  return n;
}

// One cache through a run of records, sizes and scales, as the draw
// handler keeps it: every picture is the one cairo draws from scratch, and
// nothing of an earlier state shows through.
TEST(ViewPicture, CachedDrawsMatchCairosPictureAsTheRecordChanges) {
  const TraceCase loud{"", TraceCase::Shape::sine, 1000, 48000, 0.5};
  const std::string error = "Input/output error";
  auto shared = tone::make_tone_state(48000);
  const struct {
    const char* name;
    int width, height, scale;
    std::function<void(tone::ToneState&)> change;
    bool trace;
  } steps[] = {
      {"silent", 900, 378, 1, [](tone::ToneState&) {}, false},
      {"sounding", 900, 378, 1, [&](tone::ToneState& s) { fill_ring(s, loud); }, true},
      {"the same again", 900, 378, 1, [](tone::ToneState&) {}, true},
      // Half a cycle on, with the same captions: the trace turned over.
      {"the ring moved on", 900, 378, 1, [](tone::ToneState& s) { s.write_index += 24; }, true},
      {"new captions", 900, 378, 1,
       [](tone::ToneState& s) {
         s.frequency_hz = 2000;
         s.time_window = 0.25;
       },
       true},
      {"dropout", 900, 378, 1, [&](tone::ToneState&) { shared->output_status().dropout = true; },
       true},
      {"wider", 1100, 378, 1, [](tone::ToneState&) {}, true},
      {"scale 2", 1100, 378, 2, [](tone::ToneState&) {}, true},
      {"stopped", 1100, 378, 2,
       [&](tone::ToneState& s) {
         s.output_stopped = true;
         shared->output_status().error.clear().text(error);
       },
       false},
      {"scale 1 again", 640, 300, 1, [](tone::ToneState&) {}, false},
      {"playing again", 640, 300, 1,
       [&](tone::ToneState& s) {
         s.output_stopped = false;
         shared->output_status().dropout = false;
       },
       true},
  };
  ui::WaveformCache cache;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(*shared->lock());
    auto ours = make_target(step.width, step.height, step.scale);
    auto theirs = make_target(step.width, step.height, step.scale);
    {
      CairoPtr<cairo_t> cr(cairo_create(ours.get()));
      ui::render_waveform(cr.get(), step.width, step.height, *shared, cache);
    }
    {
      CairoPtr<cairo_t> cr(cairo_create(theirs.get()));
      render_waveform_stroked(cr.get(), step.width, step.height, *shared);
    }
    // Everything that is not plain background: grid, texts, trace.
    const Comparison cmp = compare_pictures(ours.get(), theirs.get(), pixel(theirs.get(), 3, 3));
    const bool same = cmp.share_16() >= 0.95 && cmp.share_64() >= 0.995;
    EXPECT_TRUE(same) << cmp.share_16() << " within 16/255, " << cmp.share_64() << " within 64";
    EXPECT_EQ(trace_pixels(ours.get()) > 1000, step.trace) << trace_pixels(ours.get());
    // The captions lie above anything the trace can reach: the same pixels.
    int worst = 0;
    for (int y = 0; y < 56 * step.scale; ++y)
      for (int x = 0; x < step.width * step.scale; ++x)
        worst = std::max(worst, channel_distance(pixel(ours.get(), x, y), pixel(theirs.get(), x, y)));
    EXPECT_LE(worst, 2);
    if (!same) {
      save_png(ours.get(), std::string("view_") + step.name + "_ours.png");
      save_png(theirs.get(), std::string("view_") + step.name + "_cairo.png");
    }
  }
}

}  // namespace
}  // namespace tonmira::testing
