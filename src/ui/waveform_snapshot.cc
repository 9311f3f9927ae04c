#include "ui/waveform_snapshot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "util/numeric.h"

namespace tonmira::ui {

namespace {

// The threshold is compared in single precision, so a sample of exactly
// 1e-9f is silence, and NaN never counts. This runs under the mutex and a
// silent ring is read to the end, so it is written to vectorise at -O2:
// fixed blocks without an early exit, and an int accumulator (g++ 12 leaves
// a bool one scalar). Stopping at a block boundary gives the same answer
// as stopping at the first loud sample.
bool any_above_threshold(const float* samples, std::size_t count) {
  constexpr float threshold = 1e-9f;
  constexpr std::size_t block = 256;
  std::size_t i = 0;
  for (; i + block <= count; i += block) {
    int loud = 0;
    for (std::size_t j = 0; j < block; ++j) loud |= std::fabs(samples[i + j]) > threshold ? 1 : 0;
    if (loud) return true;
  }
  for (; i < count; ++i)
    if (std::fabs(samples[i]) > threshold) return true;
  return false;
}

// Inside the hold: everything but the samples.
void read_record(const tone::ToneState& s, WaveformReadings& out) {
  out.gain = s.gain;
  out.time_window = s.time_window;
  out.frequency_hz = s.frequency_hz;
  out.sample_rate = s.sample_rate;
  out.has_signal = any_above_threshold(s.capture.data(), s.capture.size());
  out.output_stopped = s.output_stopped;
}

}  // namespace

std::size_t window_length(std::uint32_t sample_rate, double time_window,
                          std::size_t ring_length) {
  const auto raw =
      round_saturating<std::uint64_t>(static_cast<double>(sample_rate) * time_window);
  if (raw < 2) return 2;
  if (raw > ring_length) return ring_length;
  return static_cast<std::size_t>(raw);
}

bool take_snapshot(tone::SharedTone& shared, WaveformSnapshot& out) {
  {
    auto guard = shared.lock();
    if (!guard.usable()) return false;
    const tone::ToneState& s = *guard;

    const float* ring = s.capture.data();
    const std::size_t ring_length = s.capture.size();
    // The snapshot bound only matters if someone resized the ring.
    const std::size_t n = window_length(s.sample_rate, s.time_window,
                                        std::min(ring_length, out.samples.size()));
    const std::size_t start =
        (static_cast<std::size_t>(s.write_index % ring_length) + (ring_length - n)) % ring_length;
    const std::size_t first = std::min(n, ring_length - start);
    std::memcpy(out.samples.data(), ring + start, first * sizeof(float));
    std::memcpy(out.samples.data() + first, ring, (n - first) * sizeof(float));
    out.count = n;
    read_record(s, out);
  }
  out.output = shared.output_status();
  return true;
}

bool take_readings(tone::SharedTone& shared, WaveformReadings& out) {
  {
    auto guard = shared.lock();
    if (!guard.usable()) return false;
    read_record(*guard, out);
  }
  out.output = shared.output_status();
  return true;
}

double shown_amplitude(const WaveformReadings& snap) { return snap.gain * tone::HEADROOM; }

double zoom_for(double amplitude) { return amplitude > 0.0 ? 1.0 / amplitude : 1.0; }

bool shows_trace(const WaveformReadings& snap) { return snap.has_signal && !snap.output_stopped; }

}  // namespace tonmira::ui
