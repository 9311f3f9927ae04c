// The one shared record: the current burst, the oscillator and the capture
// ring of the most recent samples, behind one mutex. The audio thread calls
// next_sample once per frame with the lock held. The UI thread locks it,
// each time briefly, for a burst restart, a time-window store, a snapshot
// for the view's draw and the readings for its words on each redraw tick,
// a new sample rate, and the output watch's three holds: to read whether a
// burst sounds, and to mark a stop and a reopen. What only the UI thread
// needs of the output sits beside the record, outside the lock
// (SharedTone::output_status).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "tone/output_status.h"
#include "util/guarded.h"
#include "util/numeric.h"

namespace tonmira::tone {

inline constexpr std::size_t RING_SIZE = 32768;
inline constexpr double TWO_PI = 2 * std::numbers::pi;
inline constexpr double HEADROOM = 0.999999;
// A burst lasts BURST_SECONDS; it fades in and out over RAMP_SECONDS each
// (at most half the burst), in dB linearly from FADE_FLOOR_DB.
inline constexpr double BURST_SECONDS = 3.0;
inline constexpr double RAMP_SECONDS = 0.5;
inline constexpr double FADE_FLOOR_DB = -160.0;
// A slider's attenuation of `db` dB as the burst's linear gain.
inline double attenuation_gain(double db) { return std::pow(10.0, db / -20.0); }
// The span of the most recent samples the view shows before the user picks
// one, in seconds.
inline constexpr double TIME_WINDOW_START = 0.5;

struct ToneState {
  std::vector<float> capture;  // RING_SIZE slots, allocated once
  double gain = 1.0;
  std::uint64_t remaining = 0;
  double phase = 0.0;
  std::uint64_t write_index = 0;
  double time_window = TIME_WINDOW_START;
  std::int32_t frequency_hz = 20;
  std::uint32_t sample_rate = 0;
  bool finished = true;
  // fade_gain[x] is the fade factor at x samples from the burst's nearer end,
  // for x in 0..R; the same pow() the generator would evaluate, worked out
  // once at creation so the audio thread runs no pow() during fades.
  std::vector<double> fade_gain;
  // No burst starts while set: the stop and a burst's start are decided
  // under the same hold, so a stopped output starts no burst and names
  // none. Written by the output watch.
  bool output_stopped = false;
  // Set by restart_burst and taken by the data callback: whatever is still
  // queued at the device belongs to the burst that the restart cut short.
  bool discard_queued = false;
};

// Burst length N and ramp length R at a sample rate, and next_sample: one
// sample of the burst, also written into the capture ring. The caller holds
// the record's mutex; it neither locks, blocks nor allocates. Inline, since
// it runs once per frame on the audio thread.
inline std::uint64_t burst_length(std::uint32_t sample_rate) {
  return saturating_cast<std::uint64_t>(BURST_SECONDS * static_cast<double>(sample_rate));
}

inline std::uint64_t ramp_length(std::uint32_t sample_rate) {
  return std::min(burst_length(sample_rate) / 2,
                  saturating_cast<std::uint64_t>(RAMP_SECONDS * static_cast<double>(sample_rate)));
}

namespace detail {

inline double fade_factor(std::uint64_t x, std::uint64_t r) {
  const double level =
      (static_cast<double>(x) / static_cast<double>(r)) * -FADE_FLOOR_DB + FADE_FLOOR_DB;
  return std::pow(10.0, level / 20.0);
}

inline void store(ToneState& s, float v) {
  s.capture[s.write_index] = v;
  s.write_index = (s.write_index + 1) % RING_SIZE;
}

}  // namespace detail

inline float next_sample(ToneState& s) {
  if (s.finished || s.remaining == 0) {
    s.finished = true;
    detail::store(s, 0.0f);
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
    if (fading) g = x < s.fade_gain.size() ? s.fade_gain[x] : detail::fade_factor(x, r);
  }

  const double sine = std::sin(s.phase);
  double phase = s.phase + (static_cast<double>(s.frequency_hz) * TWO_PI) /
                               static_cast<double>(s.sample_rate);
  if (phase >= TWO_PI) phase -= TWO_PI;
  s.phase = phase;

  s.remaining -= 1;
  if (s.remaining == 0) s.finished = true;

  const float v = static_cast<float>((g * (s.gain * HEADROOM)) * sine);
  detail::store(s, v);
  return v;
}

// Starts a fresh 3-second burst: every burst field at once, ring cleared.
// The caller holds the record's mutex.
void restart_burst(ToneState& state, std::int32_t frequency_hz, double gain);

// The record with its mutex and the mark that a holder failed while holding
// the lock. Shared between threads through ToneRef (atomic count). The
// audio thread runs with real-time priority and blocks on this lock while
// the UI thread holds it; the mutex lifts the UI thread meanwhile.
class SharedTone {
 public:
  explicit SharedTone(std::uint32_t sample_rate);
  SharedTone(const SharedTone&) = delete;
  SharedTone& operator=(const SharedTone&) = delete;

  using Guard = Guarded<ToneState>::Guard;
  [[nodiscard]] Guard lock() { return record_.lock(); }

  // UI thread only, outside the lock: who is told that a burst restarted,
  // so that the stream fetches it at once. Empty by default.
  void set_restart_listener(std::function<void()> listener) { restart_listener_ = std::move(listener); }
  void notify_restart() const {
    if (restart_listener_) restart_listener_();
  }

  // UI thread only, outside the lock: why the output last stopped and
  // whether the burst met a dropout, which the watch writes and the view
  // reads. The stream thread never touches it.
  OutputStatus& output_status() { return output_status_; }
  const OutputStatus& output_status() const { return output_status_; }

 private:
  std::function<void()> restart_listener_;
  OutputStatus output_status_;
  Guarded<ToneState> record_;
};

using ToneRef = std::shared_ptr<SharedTone>;

// The output stopped for good, for the error `error_code` that the sound
// library words as `reason`, and is tried again every `retry_seconds` (0:
// never). Under the lock the record says so, and the burst ends with the
// ring cleared, since a burst that no one heard must not resume with the
// output; the why goes into the output status after the lock. False, with
// nothing marked, when the record is unusable. UI thread.
bool mark_output_stopped(SharedTone& tone, int error_code, const char* reason,
                         std::uint32_t retry_seconds);
// The output plays again; false, with nothing marked, when the record is
// unusable. UI thread.
bool mark_output_playing(SharedTone& tone);

// A record in its initial state: silent until the first burst.
ToneRef make_tone_state(std::uint32_t sample_rate);

// Moves the record to the rate its stream really runs at. Locks; the old
// fade table is freed after the lock is let go.
void set_sample_rate(SharedTone& tone, std::uint32_t sample_rate);

}  // namespace tonmira::tone
