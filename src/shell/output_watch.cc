#include "shell/output_watch.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "shell/window.h"

namespace tonmira::shell {

namespace {

constexpr std::int64_t REOPEN_INTERVAL_US = 1'000'000;
// A device that opens but fails again at once (a card that is half gone)
// is tried less and less often, so that its error line and the title's
// brief return do not repeat every second for good.
constexpr std::int64_t SHORT_LIVED_US = 5'000'000;
constexpr std::int64_t LONGEST_INTERVAL_US = 32'000'000;
// The generator runs ahead of what is heard by up to the device buffer, so
// an underrun this long after the last generated burst sample still fell
// inside that burst as the listener heard it.
constexpr std::int64_t HEARD_LAG_US = 500'000;

}  // namespace

void listen_for_restarts(tone::SharedTone& tone, const StreamHolder& stream) {
  std::weak_ptr<audio::OutputStream> weak = stream;
  tone.set_restart_listener([weak] {
    if (auto s = weak.lock()) s->wake();
  });
}

OutputWatch::OutputWatch(StreamHolder stream, StreamRecipe recipe, tone::ToneRef tone,
                         GtkWindow* window)
    : stream_(std::move(stream)),
      recipe_(std::move(recipe)),
      tone_(std::move(tone)),
      window_(window),
      reopen_interval_us_(REOPEN_INTERVAL_US) {}

void OutputWatch::set_title(const char* title) const {
  if (auto window = window_.get()) gtk_window_set_title(window.get(), title);
}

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
    if (now_us - last_sounding_us_ <= HEARD_LAG_US) {
      auto guard = tone_->lock();
      if (guard.usable()) guard->dropout = true;
    }
  }
  if (health.stopped) on_stopped(health, now_us);
}

void OutputWatch::on_stopped(const audio::StreamHealth& health, std::int64_t now_us) {
  // Its thread has ended; closing the device now frees it for the reopen.
  stream_.reset();
  tone_->set_restart_listener({});
  {
    auto guard = tone_->lock();
    if (!guard.usable()) return;
    tone::ToneState& s = *guard;
    s.output_stopped = true;
    std::snprintf(s.output_error.data(), s.output_error.size(), "%s", health.reason.c_str());
    // A burst that no one heard must not resume with the output.
    s.remaining = 0;
    s.finished = true;
    s.dropout = false;
    std::fill(s.capture.begin(), s.capture.end(), 0.0f);
  }
  set_title(STOPPED_TITLE);
  const bool short_lived = now_us - opened_us_ < SHORT_LIVED_US;
  reopen_interval_us_ =
      short_lived ? std::min(2 * reopen_interval_us_, LONGEST_INTERVAL_US) : REOPEN_INTERVAL_US;
  next_reopen_us_ = now_us + reopen_interval_us_;
}

void OutputWatch::try_reopen(std::int64_t now_us) {
  next_reopen_us_ = now_us + reopen_interval_us_;
  if (!recipe_.devices) return;
  auto device = recipe_.devices();
  if (!device) return;
  auto stream = tone::build_tone_stream(*device, recipe_.config, recipe_.format, tone_,
                                        recipe_.config.channels);
  if (!stream) return;
  if (auto played = (*stream)->play(); !played) return;
  stream_ = StreamHolder(std::move(*stream));
  opened_us_ = now_us;
  listen_for_restarts(*tone_, stream_);
  underruns_seen_ = 0;
  {
    auto guard = tone_->lock();
    if (!guard.usable()) return;
    guard->output_stopped = false;
    guard->output_error.fill('\0');
  }
  set_title(first_title(recipe_.config.sample_rate).c_str());
}

}  // namespace tonmira::shell
