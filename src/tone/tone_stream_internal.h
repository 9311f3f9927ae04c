// Inside the tone stream: the data callback's fill, for tests and benches
// to run without a stream.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>

#include "audio/output.h"
#include "audio/sample_types.h"
#include "tone/tone_state.h"

namespace tonmira::tone {

// Runs on the audio thread: locks the record for the whole buffer, never
// allocates or prints. An unusable record gives silence and leaves the
// generator where it is. The first buffer of a restarted burst, or an empty
// one asked first, asks the stream to drop what is still queued, so that
// the new tone is not heard late behind the end of the old one.
template <class T>
audio::Fill fill_output_buffer(SharedTone& tone, unsigned channels, std::span<T> buffer) {
  auto guard = tone.lock();
  if (!guard.usable()) {
    std::fill(buffer.begin(), buffer.end(), audio::SILENCE<T>);
    return audio::Fill::Append;
  }
  ToneState& state = *guard;
  const bool fresh = std::exchange(state.discard_queued, false);
  const std::size_t step = channels;
  for (std::size_t i = 0; i < buffer.size(); i += step) {
    const T value = audio::from_float<T>(next_sample(state));
    const std::size_t end = std::min(buffer.size(), i + step);
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(i),
              buffer.begin() + static_cast<std::ptrdiff_t>(end), value);
  }
  return fresh ? audio::Fill::ReplaceQueued : audio::Fill::Append;
}

}  // namespace tonmira::tone
