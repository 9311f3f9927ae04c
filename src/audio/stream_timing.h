// A stream's timing: the device period and queue it asks for at a rate, and
// the silence it writes ahead of a restarted burst. One formula for the ALSA
// layer, which requests it and writes the lead, and for the tests' fake
// devices, which grant it; tests/tools/stream_timing prints it for scripts.
#pragma once

#include <algorithm>
#include <cstdint>

#include "build_settings.h"

namespace tonmira::audio {

// What a stream plays with, as the device granted it.
struct StreamTiming {
  std::uint32_t sample_rate = 0;
  std::uint32_t period_frames = 0;         // the device wakes the stream once per period
  std::uint32_t device_buffer_frames = 0;  // the device's queue: how far playing lags filling
  std::uint32_t lead_frames = 0;  // of silence ahead of a buffer that replaced the queue

  // Microseconds of `frames` at the stream's rate; 0 at rate 0.
  [[nodiscard]] constexpr std::int64_t micros(std::uint64_t frames) const {
    return sample_rate == 0 ? 0 : static_cast<std::int64_t>(frames * 1'000'000 / sample_rate);
  }
};

namespace timing_detail {

// Through a PipeWire plugin the period becomes the node's latency, and a
// short one pulls the whole desktop graph down to its cycle: at 5.3 ms a
// host stealing 2 % of the CPU dropped whole blocks, at 21.3 ms cycles were
// still lost under a build, at 42.7 ms none were. So the period is about
// 2048 frames at 48 kHz, in whole data callbacks.
inline constexpr std::uint64_t PERIOD_FRAMES_AT_48K = 2048;

// Frames that hold at least `ms` milliseconds at `rate`.
constexpr std::uint64_t frames_for_ms(std::uint32_t rate, unsigned ms) {
  return (std::uint64_t{rate} * ms + 999) / 1000;
}

}  // namespace timing_detail

// Frames of build::BUFFER_MS at `sample_rate`: the depth the device buffer
// must hold, in whatever periods the device grants.
[[nodiscard]] constexpr std::uint64_t planned_depth_frames(std::uint32_t sample_rate) {
  return timing_detail::frames_for_ms(sample_rate, build::BUFFER_MS);
}

// The device buffer in periods of `period` frames (at least 1): the fewest
// whole ones, and at least two, that hold `depth` frames.
[[nodiscard]] constexpr std::uint64_t whole_periods_holding(std::uint64_t depth,
                                                            std::uint64_t period) {
  return std::max<std::uint64_t>(2, (depth + period - 1) / period) * period;
}

// The timing a stream asks for at `sample_rate`, with `callback_frames`
// (at least 1) filled per data callback:
// - the period: the whole callbacks nearest 2048 frames at 48 kHz;
// - the device buffer: the fewest whole periods, and at least two, that
//   hold build::BUFFER_MS. That depth is the cushion against a server that
//   is late under load (docs/performance.md), so it is rounded up. It does
//   not delay a new burst,
//   since a restart drops what is queued (Fill::ReplaceQueued).
// - the lead: build::LEAD_MS exactly, rounded up to a whole frame, not to
//   whole callbacks. It covers what a sound server loses of a stream that
//   starts afresh after a drop (7.7-7.9 ms through PulseAudio); anything
//   more only delays the burst, and the write loop writes the lead in
//   pieces of any length.
[[nodiscard]] constexpr StreamTiming planned_timing(std::uint32_t sample_rate,
                                                    std::uint32_t callback_frames) {
  using namespace timing_detail;
  const std::uint64_t rate = sample_rate;
  const std::uint64_t chunk = std::max<std::uint32_t>(callback_frames, 1);
  // Rounded to the nearest whole callback, half up.
  const std::uint64_t chunks = std::max<std::uint64_t>(
      1, (2 * rate * PERIOD_FRAMES_AT_48K + 48000 * chunk) / (2 * 48000 * chunk));
  const std::uint64_t period = chunks * chunk;
  const std::uint64_t buffer = whole_periods_holding(planned_depth_frames(sample_rate), period);
  const auto clamp = [](std::uint64_t frames) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, UINT32_MAX));
  };
  return {sample_rate, clamp(period), clamp(buffer),
          clamp(frames_for_ms(sample_rate, build::LEAD_MS))};
}

}  // namespace tonmira::audio
