// The UI thread's watch over the output stream, run from the redraw timer.
// It shows the listener what the stream meets: a dropout inside a burst, or
// an output that stopped for good, and while stopped it tries about once a
// second to open the same device the same way again (less often while each
// reopened stream fails at once).
#pragma once

#include <cstdint>
#include <functional>

#include "shell/stream_holder.h"
#include "tone/tone_state.h"

namespace tonmira::shell {

// Opens the device again and plays a new stream on it; null when it cannot.
using Reopen = std::function<StreamHolder()>;
// Told when the output stops for good (false) and when it plays again
// (true), after the record says so: what the window must show.
using OutputShown = std::function<void(bool playing)>;

// Points the record's restart listener at `stream`, without keeping it alive.
void listen_for_restarts(tone::SharedTone& tone, const StreamHolder& stream);

class OutputWatch {
 public:
  // reopen may be empty: then a stopped stream stays stopped.
  OutputWatch(StreamHolder stream, Reopen reopen, tone::ToneRef tone, OutputShown shown);

  // One look at the stream; now_us is the monotonic clock.
  void tick(std::int64_t now_us);

  // The record it marks.
  tone::SharedTone& tone() const { return *tone_; }

 private:
  void on_stopped(const audio::StreamHealth& health, std::int64_t now_us);
  void try_reopen(std::int64_t now_us);

  StreamHolder stream_;  // null while the output is stopped
  Reopen reopen_;
  tone::ToneRef tone_;
  OutputShown shown_;
  std::uint64_t underruns_seen_ = 0;
  std::int64_t last_sounding_us_ = INT64_MIN / 2;
  std::int64_t next_reopen_us_ = 0;
  std::int64_t opened_us_ = INT64_MIN / 2;  // when the watch last reopened the stream
  std::int64_t reopen_interval_us_;
};

}  // namespace tonmira::shell
