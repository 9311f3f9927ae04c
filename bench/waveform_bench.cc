// One draw of the waveform view at about its size in the window, and the
// part of it that holds the record's mutex, which the audio thread waits on.
// Goals: a draw within 1 ms, the hold within 20 us.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <memory>

#include "hold_stats.h"
#include "tone/tone_state.h"
#include "ui/waveform_view.h"

namespace {

using namespace tonmira;

constexpr int WIDTH = 900;
constexpr int HEIGHT = 378;

// A 1000 Hz tone at full envelope filling the whole ring.
tone::ToneRef sounding_tone(std::uint32_t rate, double time_window) {
  auto shared = tone::make_tone_state(rate);
  auto guard = shared->lock();
  tone::restart_burst(*guard, 1000, 1.0);
  guard->time_window = time_window;
  for (std::uint64_t i = 0; i < tone::ramp_length(rate) + tone::RING_SIZE + 123; ++i)
    tone::next_sample(*guard);
  return shared;
}

// The scan's worst case: nothing in the ring, so every slot is read.
tone::ToneRef silent_tone(std::uint32_t rate, double time_window) {
  auto shared = tone::make_tone_state(rate);
  shared->lock()->time_window = time_window;
  return shared;
}

// Arguments: sounding (0 or 1), time window in ms, sample rate.
tone::ToneRef tone_for(const benchmark::State& state) {
  const double window = static_cast<double>(state.range(1)) / 1000.0;
  const auto rate = static_cast<std::uint32_t>(state.range(2));
  return state.range(0) ? sounding_tone(rate, window) : silent_tone(rate, window);
}

struct CairoFree {
  void operator()(cairo_t* p) const { cairo_destroy(p); }
  void operator()(cairo_surface_t* p) const { cairo_surface_destroy(p); }
};

void BM_Draw(benchmark::State& state) {
  auto shared = tone_for(state);
  std::unique_ptr<cairo_surface_t, CairoFree> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, WIDTH, HEIGHT));
  for (auto _ : state) {
    std::unique_ptr<cairo_t, CairoFree> cr(cairo_create(surface.get()));
    ui::render_waveform(cr.get(), WIDTH, HEIGHT, *shared);
  }
  cairo_surface_flush(surface.get());
}
// The trace's cost is cairo rasterising one 2-pixel antialiased polyline of
// 872 points; at 1 s the 1000 Hz tone aliases into a full-height zigzag.
// 500 ms is the time window the program starts with, 192 kHz the rate it
// plays at through the sound server here.
BENCHMARK(BM_Draw)
    ->ArgNames({"sounding", "window_ms", "rate"})
    ->Args({1, 500, 192000})
    ->Args({1, 1000, 192000})
    ->Args({1, 10, 192000})
    ->Args({1, 1000, 48000})
    ->Args({1, 500, 48000})
    ->Args({1, 10, 48000})
    ->Args({0, 500, 192000})
    ->Unit(benchmark::kMicrosecond);

void BM_MutexHold(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  auto shared = tone_for(state);
  auto snap = std::make_unique<ui::WaveformSnapshot>();
  bench::Durations holds;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(ui::take_snapshot(*shared, *snap));
    holds.add(std::chrono::nanoseconds(Clock::now() - start).count());
    benchmark::ClobberMemory();
  }
  holds.report(state, "hold");
}
// Longest hold: the widest window (32768-sample copy) with a silent ring
// (scan to the end).
BENCHMARK(BM_MutexHold)
    ->ArgNames({"sounding", "window_ms", "rate"})
    ->Args({1, 1000, 192000})
    ->Args({0, 1000, 192000})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
