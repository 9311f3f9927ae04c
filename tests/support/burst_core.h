// What the burst checkers share: a recording as the one channel that every
// channel must carry, and the generator's own burst to hold it against.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tone/tone_state.h"

namespace tonmira::testing {

// The first frame of interleaved samples whose channels differ, if any.
template <class T>
std::optional<std::size_t> first_differing_frame(const std::vector<T>& interleaved,
                                                 std::size_t channels) {
  const std::size_t frames = interleaved.size() / channels;
  for (std::size_t i = 0; i < frames * channels; ++i)
    if (interleaved[i] != interleaved[i - i % channels]) return i / channels;
  return std::nullopt;
}

// The first channel of interleaved samples.
template <class T>
std::vector<T> first_channel(const std::vector<T>& interleaved, std::size_t channels) {
  std::vector<T> mono(interleaved.size() / channels);
  for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = interleaved[i * channels];
  return mono;
}

using tone::attenuation_gain;

// The generator as the program runs it, on one record that each burst
// restarts, as a slider move does.
class GeneratorBurst {
 public:
  explicit GeneratorBurst(std::uint32_t rate) : rate_(rate), tone_(tone::make_tone_state(rate)) {}

  // Restarts a burst of hz at db and hands its samples in order to
  // take(index, sample) while it returns true, `limit` at most (the whole
  // burst at most); how many it took.
  template <class Take>
  std::uint64_t run(int hz, int db, std::uint64_t limit, Take take) {
    auto g = tone_->lock();
    tone::restart_burst(*g, hz, attenuation_gain(db));
    const std::uint64_t n = std::min(limit, length());
    std::uint64_t i = 0;
    while (i < n && take(i, tone::next_sample(*g))) ++i;
    return i;
  }
  std::uint64_t length() const { return tone::burst_length(rate_); }
  std::uint32_t rate() const { return rate_; }

 private:
  std::uint32_t rate_;
  tone::ToneRef tone_;
};

}  // namespace tonmira::testing
