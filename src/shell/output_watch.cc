#include "shell/output_watch.h"

#include <algorithm>
#include <utility>

namespace tonmira::shell {

namespace {

constexpr std::int64_t REOPEN_INTERVAL_US = 1'000'000;
// A device that opens but fails again at once (a card that is half gone)
// is tried less and less often, so that its error line and the title's
// brief return do not repeat every second for good.
constexpr std::int64_t SHORT_LIVED_US = 5'000'000;
constexpr std::int64_t LONGEST_INTERVAL_US = 32'000'000;
// The generator runs ahead of what is heard by up to the device buffer, and
// the stream's thread meets an underrun when the device next wakes it, up
// to a period later: an underrun this long after the last generated burst
// sample still fell inside that burst as the listener heard it.
std::int64_t heard_lag_us(const audio::StreamTiming& timing) {
  return timing.micros(std::uint64_t{timing.device_buffer_frames} + timing.period_frames);
}

}  // namespace

void listen_for_restarts(tone::SharedTone& tone, const StreamHolder& stream) {
  std::weak_ptr<audio::OutputStream> weak = stream;
  tone.set_restart_listener([weak] {
    if (auto s = weak.lock()) s->wake();
  });
}

OutputWatch::OutputWatch(StreamHolder stream, Reopen reopen, tone::ToneRef tone,
                         OutputShown shown)
    : stream_(std::move(stream)),
      reopen_(std::move(reopen)),
      tone_(std::move(tone)),
      shown_(std::move(shown)),
      reopen_interval_us_(REOPEN_INTERVAL_US) {}

void OutputWatch::tick(std::int64_t now_us) {
  if (!stream_) {
    if (now_us >= next_reopen_us_) try_reopen(now_us);
    return;
  }
  const audio::StreamHealth health = stream_->health();
  bool sounding = false;
  {
    auto guard = tone_->lock();
    if (!guard.usable()) return;
    sounding = !guard->finished;
  }
  if (sounding) last_sounding_us_ = now_us;

  if (health.underruns != underruns_seen_) {
    underruns_seen_ = health.underruns;
    if (now_us - last_sounding_us_ <= heard_lag_us(stream_->timing())) {
      tone_->output_status().dropout = true;
    }
  }
  if (health.stopped) on_stopped(health, now_us);
}

void OutputWatch::on_stopped(const audio::StreamHealth& health, std::int64_t now_us) {
  // Its thread has ended; closing the device now frees it for the reopen.
  stream_.reset();
  tone_->set_restart_listener({});
  const bool short_lived = now_us - opened_us_ < SHORT_LIVED_US;
  reopen_interval_us_ =
      short_lived ? std::min(2 * reopen_interval_us_, LONGEST_INTERVAL_US) : REOPEN_INTERVAL_US;
  next_reopen_us_ = now_us + reopen_interval_us_;
  // What the notice promises is the interval just chosen.
  const auto retry_seconds =
      reopen_ ? static_cast<std::uint32_t>(reopen_interval_us_ / 1'000'000) : 0u;
  if (!tone::mark_output_stopped(*tone_, health.error_code, health.reason.c_str(), retry_seconds))
    return;
  if (shown_) shown_(false);
}

void OutputWatch::try_reopen(std::int64_t now_us) {
  next_reopen_us_ = now_us + reopen_interval_us_;
  if (!reopen_) return;
  StreamHolder stream = reopen_();
  if (!stream) return;
  stream_ = std::move(stream);
  opened_us_ = now_us;
  listen_for_restarts(*tone_, stream_);
  underruns_seen_ = 0;
  if (!tone::mark_output_playing(*tone_)) return;
  if (shown_) shown_(true);
}

}  // namespace tonmira::shell
