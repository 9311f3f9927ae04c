// The UI thread's watch over the output stream, run from the redraw timer.
// It shows the listener what the stream meets: a dropout inside a burst, or
// an output that stopped for good, and while stopped it tries about once a
// second to open the same device the same way again (less often while each
// reopened stream fails at once).
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "audio/output.h"
#include "shell/stream_holder.h"
#include "tone/tone_state.h"
#include "tone/tone_stream.h"
#include "ui/gref.h"

namespace tonmira::shell {

// Where the default output device comes from; null means there is none.
using DeviceSource = std::function<std::unique_ptr<audio::OutputDevice>()>;

// How the running stream was opened, to open it again the same way.
struct StreamRecipe {
  DeviceSource devices;
  audio::StreamConfig config;
  audio::SampleFormat format = audio::SampleFormat::F32;
};

// "GTK3_Tonmira - audio output stopped": the title names no tone then.
inline constexpr const char* STOPPED_TITLE = "GTK3_Tonmira - audio output stopped";

// Points the record's restart listener at `stream`, without keeping it alive.
void listen_for_restarts(tone::SharedTone& tone, const StreamHolder& stream);

class OutputWatch {
 public:
  // recipe.devices may be empty: then a stopped stream stays stopped.
  OutputWatch(StreamHolder stream, StreamRecipe recipe, tone::ToneRef tone, GtkWindow* window);

  // One look at the stream; now_us is the monotonic clock.
  void tick(std::int64_t now_us);

  bool playing() const { return stream_ != nullptr; }

 private:
  void on_stopped(const audio::StreamHealth& health, std::int64_t now_us);
  void try_reopen(std::int64_t now_us);
  void set_title(const char* title) const;

  StreamHolder stream_;  // null while the output is stopped
  StreamRecipe recipe_;
  tone::ToneRef tone_;
  ui::GWeak<GtkWindow> window_;  // the timer outlives the window
  std::uint64_t underruns_seen_ = 0;
  std::int64_t last_sounding_us_ = INT64_MIN / 2;
  std::int64_t next_reopen_us_ = 0;
  std::int64_t opened_us_ = INT64_MIN / 2;  // when the watch last reopened the stream
  std::int64_t reopen_interval_us_;
};

}  // namespace tonmira::shell
