// One draw of the waveform view at its size in the window (900 x 378), on
// an image surface at device scale 1 and 2, as GTK paints it on Wayland:
// the view as it runs (cached layers, rasterised trace), the same picture
// drawn wholly by cairo as the view drew it before (BM_DrawCairoStroke),
// and the rasteriser alone, for every trace of the picture tests. The part
// of a draw that holds the record's mutex is hold_bench's.
// Goals: a draw within 0.5 ms at scale 1 and 2 ms at scale 2 for the worst
// trace.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <string>

#include "support/pixels.h"
#include "support/stroked_waveform.h"
#include "support/trace_cases.h"
#include "support/trace_variants.h"
#include "tone/output_config.h"
#include "tone/tone_state.h"
#include "ui/waveform_picture.h"
#include "ui/waveform_render.h"
#include "util/cairo_ptr.h"

namespace {

using namespace tonmira;
using testing::TraceCase;

constexpr int WIDTH = 900;
constexpr int HEIGHT = 378;

tone::ToneRef record_for(const TraceCase& c) {
  auto shared = tone::make_tone_state(c.sample_rate);
  testing::fill_ring(*shared->lock(), c);
  return shared;
}

// The scan's worst case: nothing in the ring, so every slot is read.
tone::ToneRef silent_record(double time_window) {
  auto shared = tone::make_tone_state(tone::PREFERRED_SAMPLE_RATES.front());
  shared->lock()->time_window = time_window;
  return shared;
}

// The cache lives across draws, as in the draw handler's connection. The
// ring moves on by a sample before each draw, as while a tone sounds, so
// that every draw has a new trace; BM_DrawAgain draws an unchanged record,
// as between two device periods.
void draw_view(benchmark::State& state, const tone::ToneRef& shared, int scale, bool moving) {
  auto surface = testing::make_target(WIDTH, HEIGHT, scale);
  ui::WaveformCache cache;
  for (auto _ : state) {
    if (moving) ++shared->lock()->write_index;
    CairoPtr<cairo_t> cr(cairo_create(surface.get()));
    ui::render_waveform(cr.get(), WIDTH, HEIGHT, *shared, cache);
  }
  cairo_surface_flush(surface.get());
}

void draw_stroked(benchmark::State& state, const tone::ToneRef& shared, int scale) {
  auto surface = testing::make_target(WIDTH, HEIGHT, scale);
  for (auto _ : state) {
    CairoPtr<cairo_t> cr(cairo_create(surface.get()));
    tonmira::testing::render_waveform_stroked(cr.get(), WIDTH, HEIGHT, *shared);
  }
  cairo_surface_flush(surface.get());
}

// The rasteriser alone, without the composite.
void rasterise_only(benchmark::State& state, const tone::ToneRef& shared, int scale) {
  ui::WaveformSnapshot snap;
  if (!ui::take_snapshot(*shared, snap)) {
    state.SkipWithError("unusable record");
    return;
  }
  std::vector<double> y;
  ui::trace_points(snap, WIDTH, HEIGHT, ui::zoom_for(ui::shown_amplitude(snap)), y);
  for (double& v : y) v *= scale;
  testing::TraceVariant raster({});
  for (auto _ : state) {
    auto mask = raster.rasterise(y.data(), y.size(), ui::PLOT_MARGIN * scale, scale, scale);
    benchmark::DoNotOptimize(mask.data);
  }
}

void register_all() {
  for (int scale : {1, 2}) {
    const std::string s = "/scale:" + std::to_string(scale);
    for (const TraceCase& c : testing::trace_cases()) {
      auto shared = record_for(c);
      benchmark::RegisterBenchmark(("BM_Draw/" + c.name + s).c_str(), draw_view, shared, scale,
                                   true)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("BM_DrawAgain/" + c.name + s).c_str(), draw_view, shared,
                                   scale, false)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("BM_DrawCairoStroke/" + c.name + s).c_str(), draw_stroked,
                                   shared, scale)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("BM_RasteriseOnly/" + c.name + s).c_str(), rasterise_only,
                                   shared, scale)
          ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark(("BM_Draw/silent" + s).c_str(), draw_view, silent_record(0.5),
                                 scale, false)
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
