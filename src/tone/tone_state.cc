#include "tone/tone_state.h"

#include <algorithm>
#include <cmath>

#include "util/numeric.h"

namespace tonmira::tone {

std::uint64_t burst_length(std::uint32_t sample_rate) {
  return saturating_cast<std::uint64_t>(3.0 * static_cast<double>(sample_rate));
}

std::uint64_t ramp_length(std::uint32_t sample_rate) {
  return std::min(burst_length(sample_rate) / 2,
                  saturating_cast<std::uint64_t>(0.5 * static_cast<double>(sample_rate)));
}

namespace {

void store(ToneState& s, float v) {
  s.capture[s.write_index] = v;
  s.write_index = (s.write_index + 1) % RING_SIZE;
}

}  // namespace

float next_sample(ToneState& s) {
  if (s.finished || s.remaining == 0) {
    s.finished = true;
    store(s, 0.0f);
    return 0.0f;
  }

  const std::uint64_t n = burst_length(s.sample_rate);
  const std::uint64_t r = ramp_length(s.sample_rate);
  const std::uint64_t e = s.remaining > n ? 0 : n - s.remaining;

  double g = 1.0;
  if (r != 0) {
    std::uint64_t x = 0;
    bool fading = false;
    if (e < r) {
      x = e;
      fading = true;
    } else if (s.remaining <= r) {
      x = s.remaining;
      fading = true;
    }
    if (fading) {
      const double level = (static_cast<double>(x) / static_cast<double>(r)) * 160.0 - 160.0;
      g = std::pow(10.0, level / 20.0);
    }
  }

  const double sine = std::sin(s.phase);
  double phase = s.phase + (static_cast<double>(s.frequency_hz) * TWO_PI) /
                               static_cast<double>(s.sample_rate);
  if (phase >= TWO_PI) phase -= TWO_PI;
  s.phase = phase;

  s.remaining -= 1;
  if (s.remaining == 0) s.finished = true;

  const float v = static_cast<float>((g * (s.gain * HEADROOM)) * sine);
  store(s, v);
  return v;
}

void restart_burst(ToneState& s, std::int32_t frequency_hz, double gain) {
  s.frequency_hz = frequency_hz;
  s.gain = gain;
  s.phase = 0.0;
  std::fill(s.capture.begin(), s.capture.end(), 0.0f);
  s.write_index = 0;
  s.remaining = saturating_cast<std::uint64_t>(static_cast<double>(s.sample_rate) * 3.0);
  s.finished = false;
}

SharedTone::SharedTone(std::uint32_t sample_rate) {
  state_.capture.assign(RING_SIZE, 0.0f);
  state_.sample_rate = sample_rate;
}

ToneRef make_tone_state(std::uint32_t sample_rate) {
  return std::make_shared<SharedTone>(sample_rate);
}

}  // namespace tonmira::tone
