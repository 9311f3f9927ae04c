// Traces of the waveform view that differ in how they load the stroke:
// sines across the slider range at each rate the selection can pick, with
// the shortest, the default and the longest window, and the extremes: a
// flat line, a tone a pixel high, and the full-scale zigzag of a tone at
// half the rate. Shared by the picture tests and the draw benchmarks.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tone/tone_state.h"

namespace tonmira::testing {

struct TraceCase {
  enum class Shape { sine, zero, low, nyquist };
  std::string name;
  Shape shape = Shape::sine;
  std::int32_t frequency_hz = 1000;
  std::uint32_t sample_rate = 48000;
  double time_window = 0.5;
};

inline std::vector<TraceCase> trace_cases() {
  std::vector<TraceCase> cases;
  for (std::int32_t hz : {25, 1000, 16000})
    for (std::uint32_t rate : {44100u, 48000u, 192000u})
      for (double window : {0.001, 0.5, 1.0})
        cases.push_back({std::to_string(hz) + "Hz_" + std::to_string(rate) + "_" +
                             std::to_string(static_cast<int>(window * 1000)) + "ms",
                         TraceCase::Shape::sine, hz, rate, window});
  cases.push_back({"zero_line", TraceCase::Shape::zero, 1000, 48000, 0.5});
  cases.push_back({"low_1000Hz_48000_10ms", TraceCase::Shape::low, 1000, 48000, 0.01});
  cases.push_back({"full_scale_nyquist_48000_500ms", TraceCase::Shape::nyquist, 24000, 48000, 0.5});
  return cases;
}

// Fills the record as a burst at full envelope would have left it; "low"
// is a tone 40 dB under its configured level, as early in a fade-in. Gain
// 1: the view scales every level to the same height anyway.
inline void fill_ring(tone::ToneState& s, const TraceCase& c) {
  s.gain = 1.0;
  s.frequency_hz = c.frequency_hz;
  s.sample_rate = c.sample_rate;
  s.time_window = c.time_window;
  s.write_index = 1234;
  const double peak = s.gain * tone::HEADROOM * (c.shape == TraceCase::Shape::low ? 0.01 : 1.0);
  for (std::uint64_t i = 0; i < tone::RING_SIZE; ++i) {
    const std::uint64_t slot = (s.write_index + i) % tone::RING_SIZE;  // i = 0 is the oldest
    double v = 0.0;
    switch (c.shape) {
      case TraceCase::Shape::sine:
      case TraceCase::Shape::low:
        v = peak * std::sin(tone::TWO_PI * c.frequency_hz * static_cast<double>(i) / c.sample_rate);
        break;
      case TraceCase::Shape::nyquist:
        v = i % 2 ? -peak : peak;
        break;
      case TraceCase::Shape::zero:
        break;
    }
    s.capture[slot] = static_cast<float>(v);
  }
  // Something above the threshold, so that a silent window still has a trace.
  if (c.shape == TraceCase::Shape::zero) s.capture[s.write_index] = 1.0f;
}

}  // namespace tonmira::testing
