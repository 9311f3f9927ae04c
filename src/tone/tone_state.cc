/*
 * Makes the changes to the shared record that go beyond producing samples: restarting a burst,
 * marking the output stopped or playing, and moving to another rate. restart_burst relies on its
 * caller's lock, while the others take it themselves. The two marks release it before they write
 * the output status, which the lock does not cover.
 */
#include "tone/tone_state.h"

#include <algorithm>
#include <cmath>

namespace tonmira::tone {

void restart_burst(ToneState& s, std::int32_t frequency_hz, double gain) {
  s.frequency_hz = frequency_hz;
  s.gain = gain;
  s.phase = 0.0;
  std::fill(s.capture.begin(), s.capture.end(), 0.0f);
  s.write_index = 0;
  s.remaining = burst_length(s.sample_rate);
  s.finished = false;
  s.discard_queued = true;
}

bool mark_output_stopped(SharedTone& tone, int error_code, const char* reason,
                         std::uint32_t retry_seconds) {
  {
    auto guard = tone.lock();
    if (!guard.usable()) return false;
    ToneState& s = *guard;
    s.output_stopped = true;
    // Either of these two makes next_sample give silence.
    s.remaining = 0;
    s.finished = true;
    std::fill(s.capture.begin(), s.capture.end(), 0.0f);
  }
  OutputStatus& status = tone.output_status();
  status.error_code = error_code;
  status.error.clear().text(reason);
  status.retry_seconds = retry_seconds;
  status.dropout = false;
  return true;
}

bool mark_output_playing(SharedTone& tone) {
  {
    auto guard = tone.lock();
    if (!guard.usable()) return false;
    guard->output_stopped = false;
  }
  OutputStatus& status = tone.output_status();
  status.error_code = 0;
  status.error.clear();
  status.retry_seconds = 0;
  return true;
}

namespace {

std::vector<double> fade_table(std::uint32_t sample_rate) {
  const std::uint64_t r = ramp_length(sample_rate);
  // Rates far beyond any device's fall back to computing each factor.
  constexpr std::uint64_t MAX_TABLED_RAMP = 384000;
  std::vector<double> table;
  // A zero ramp would make fade_factor divide by zero; next_sample skips the fade then, so it
  // needs no table.
  if (r > 0 && r <= MAX_TABLED_RAMP) {
    // One entry more than the ramp, since the fade-out starts at x equal to r: at 48000 Hz that is
    // 24001 entries, rising from 1e-8 to 1.
    table.resize(r + 1);
    for (std::uint64_t x = 0; x <= r; ++x) table[x] = detail::fade_factor(x, r);
  }
  return table;
}

ToneState initial_state(std::uint32_t sample_rate) {
  ToneState s;
  s.capture.assign(RING_SIZE, 0.0f);
  s.sample_rate = sample_rate;
  s.fade_gain = fade_table(sample_rate);
  return s;
}

}  // namespace

SharedTone::SharedTone(std::uint32_t sample_rate) : record_(initial_state(sample_rate)) {}

void set_sample_rate(SharedTone& tone, std::uint32_t sample_rate) {
  std::vector<double> table = fade_table(sample_rate);  // outside the lock
  auto guard = tone.lock();
  if (!guard.usable() || guard->sample_rate == sample_rate) return;
  guard->sample_rate = sample_rate;
  // The old table moves into the local, which was declared before the guard and so is destroyed
  // after it.
  guard->fade_gain.swap(table);
}

ToneRef make_tone_state(std::uint32_t sample_rate) {
  return std::make_shared<SharedTone>(sample_rate);
}

}  // namespace tonmira::tone
