// Every hold of the record's mutex that the audio thread may wait for, on
// the code that takes it: the view's snapshot and the readings its words
// take on each redraw tick, the burst restart's writes, and the slider
// handler's whole critical section in the real window.
// Goals: the snapshot, the readings and the restart within 20 us each; the handler's
// section within 200 us, 15 % of the 1333 us that one 256-frame callback
// plays for at 192 kHz. The handler's needs a display: run the program
// under tests/app/own-display.sh for it; without one it is skipped and the
// others run.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "hold_stats.h"
#include "main_window.h"
#include "support/burst_core.h"
#include "support/trace_cases.h"
#include "tone/tone_state.h"
#include "ui/tone_controls.h"
#include "ui/waveform_picture.h"
#include "ui/waveform_snapshot.h"

namespace {

using namespace tonmira;
using Clock = std::chrono::steady_clock;
using testing::TraceCase;

constexpr std::uint32_t RATE = 192000;
bench::MainWindow* main_window = nullptr;

std::int64_t since(Clock::time_point start) {
  return std::chrono::nanoseconds(Clock::now() - start).count();
}

void BM_SnapshotHold(benchmark::State& state) {
  auto shared = tone::make_tone_state(RATE);
  if (state.range(0)) {
    testing::fill_ring(*shared->lock(), TraceCase{"", TraceCase::Shape::sine, 1000, RATE, 1.0});
  } else {
    shared->lock()->time_window = 1.0;
  }
  auto snap = std::make_unique<ui::WaveformSnapshot>();
  bench::Durations holds;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(ui::take_snapshot(*shared, *snap));
    holds.add(since(start));
    benchmark::ClobberMemory();
  }
  holds.report(state, "hold");
}
// Longest hold: the widest window (32768-sample copy) with a silent ring
// (scan to the end).
BENCHMARK(BM_SnapshotHold)->ArgName("sounding")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The view's words' hold, drawn or not: the scan alone, longest in a silent
// ring.
void BM_ReadingsHold(benchmark::State& state) {
  auto shared = tone::make_tone_state(RATE);
  ui::WaveformReadings readings;
  bench::Durations holds;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(ui::take_readings(*shared, readings));
    holds.add(since(start));
    benchmark::ClobberMemory();
  }
  holds.report(state, "hold");
}
BENCHMARK(BM_ReadingsHold)->Unit(benchmark::kMicrosecond);

// Clearing the 128 KiB capture ring dominates.
void BM_RestartHold(benchmark::State& state) {
  auto shared = tone::make_tone_state(RATE);
  {
    // A ring full of tone, as when a burst is cut in mid-play.
    auto g = shared->lock();
    tone::restart_burst(*g, 1000, testing::attenuation_gain(40));
    for (std::size_t i = 0; i < tone::RING_SIZE; ++i) tone::next_sample(*g);
  }
  // Alternately -40 and -41 dB; converted before the clock runs.
  const double gains[] = {testing::attenuation_gain(40), testing::attenuation_gain(41)};
  bench::Durations holds;
  std::size_t next = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    {
      auto g = shared->lock();
      tone::restart_burst(*g, 1000, gains[next]);
    }
    holds.add(since(start));
    next ^= 1;
    benchmark::ClobberMemory();
  }
  holds.report(state, "hold");
}
BENCHMARK(BM_RestartHold)->Unit(benchmark::kMicrosecond);

// The restart and the title, as the handler runs them, on the window's own
// record: the hold from the lock taken to its release. The title's
// announcement to assistive technology comes after the release, in the
// same call, and is not in it.
void BM_HandlerCriticalSection(benchmark::State& state) {
  if (!main_window) {
    state.SkipWithError("no display: run under tests/app/own-display.sh");
    return;
  }
  int db = 40;
  bench::Durations holds;
  for (auto _ : state) {
    db = db == 40 ? 41 : 40;
    ui::HoldSpan span;
    const bool restarted =
        ui::restart_and_rename(*main_window->tone, main_window->window, 1000, db, &span);
    holds.add(std::chrono::nanoseconds(span.released - span.taken).count());
    if (!restarted) {
      state.SkipWithError("the record took no burst");
      break;
    }
    state.PauseTiming();
    bench::settle();
    state.ResumeTiming();
  }
  holds.report(state, "hold");
}
BENCHMARK(BM_HandlerCriticalSection)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::run_with_window(argc, argv, "org.tonmira.HoldBench", main_window, false);
}
