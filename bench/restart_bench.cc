// The burst restart's writes to the record, timed as the UI thread holds the
// mutex for them: clearing the 128 KiB capture ring dominates. Goal: within
// 20 us, since the audio thread waits for the lock at its next buffer.
#include <benchmark/benchmark.h>

#include <chrono>

#include "hold_stats.h"
#include "tone/tone_state.h"

namespace {

using namespace tonmira;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t RATE = 192000;

void BM_RestartHold(benchmark::State& state) {
  auto shared = tone::make_tone_state(RATE);
  {
    // A ring full of tone, as when a burst is cut in mid-play.
    auto g = shared->lock();
    tone::restart_burst(*g, 1000, 0.01);
    for (std::size_t i = 0; i < tone::RING_SIZE; ++i) tone::next_sample(*g);
  }
  bench::Durations holds;
  int db = 40;
  for (auto _ : state) {
    const auto start = Clock::now();
    {
      auto g = shared->lock();
      tone::restart_burst(*g, 1000, db == 40 ? 0.01 : 0.0089125);
    }
    holds.add(std::chrono::nanoseconds(Clock::now() - start).count());
    db = db == 40 ? 41 : 40;
    benchmark::ClobberMemory();
  }
  holds.report(state, "hold");
}
BENCHMARK(BM_RestartHold)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
