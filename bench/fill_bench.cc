// Cost of one data callback's fill, 256 frames, against the time those
// frames play at 192 kHz (1333 us): the share of real time that generating
// takes. The device wakes the audio thread once a period, which then runs
// that many fills in a row: 8 at 48 kHz (2048 frames), 32 at 192 kHz.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/sample_types.h"
#include "tone/output_config.h"
#include "tone/tone_stream_internal.h"

namespace {

using namespace tonmira::tone;

// The rate the program plays at through a sound server.
constexpr std::uint32_t RATE = PREFERRED_SAMPLE_RATES.front();
constexpr std::size_t FRAMES = 256;
constexpr double PLAY_NS = 1e9 * FRAMES / RATE;

enum Phase { SUSTAIN, FADE };

template <class T>
void BM_Fill(benchmark::State& state) {
  const auto channels = static_cast<unsigned>(state.range(0));
  const auto phase = static_cast<Phase>(state.range(1));
  auto tone = make_tone_state(RATE);
  std::vector<T> buffer(FRAMES * channels);
  const std::uint64_t n = burst_length(RATE);
  const std::uint64_t r = ramp_length(RATE);
  auto rewind = [&] {
    auto g = tone->lock();
    restart_burst(*g, 1000, 0.01);
    // Just past the fade-in, or at its start; the loop below rewinds before
    // the fade-in's length is filled, so every fill stays in its phase.
    g->remaining = phase == SUSTAIN ? n - r - 1 : n;
  };
  rewind();
  std::uint64_t buffers = 0;
  std::chrono::nanoseconds busy{0};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    fill_output_buffer(*tone, channels, std::span<T>(buffer));
    busy += std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(buffer.data());
    if (++buffers * FRAMES >= r - FRAMES) {
      state.PauseTiming();
      rewind();
      buffers = 0;
      state.ResumeTiming();
    }
  }
  const double ns = static_cast<double>(busy.count()) / static_cast<double>(state.iterations());
  state.counters["ns_per_buffer"] = ns;
  state.counters["pct_of_play_time"] = 100.0 * ns / PLAY_NS;
}

void Args(benchmark::internal::Benchmark* b) {
  for (int channels : {1, 2, 8}) {
    for (int phase : {SUSTAIN, FADE}) b->Args({channels, phase});
  }
  b->ArgNames({"ch", "fade"});
}

// One benchmark per sample type that a stream runs in.
template <class... Entries>
bool register_fills(tonmira::audio::SampleTypeList<Entries...>) {
  const auto name = [](auto entry) {
    return "fill/" + std::string(tonmira::audio::format_name(decltype(entry)::format));
  };
  (benchmark::RegisterBenchmark(name(Entries{}).c_str(), BM_Fill<typename Entries::type>)
       ->Apply(Args),
   ...);
  return true;
}
const bool registered = register_fills(tonmira::audio::SampleTypes{});

}  // namespace

BENCHMARK_MAIN();
