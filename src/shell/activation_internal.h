// Inside the start-up: its stages, on any device source and console
// streams, for tests to run on fake devices.
#pragma once

#include <gtk/gtk.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "audio/output.h"
#include "shell/output_watch.h"
#include "shell/stream_holder.h"
#include "tone/tone_state.h"
#include "util/result.h"

namespace tonmira::shell {

// Where the default output device comes from; null means there is none.
using DeviceSource = std::function<std::unique_ptr<audio::OutputDevice>()>;

// How the running stream was opened, to open it again the same way.
struct StreamRecipe {
  DeviceSource devices;
  audio::StreamConfig config;
  audio::SampleFormat format = audio::SampleFormat::F32;
};

struct RunningAudio {
  StreamHolder stream;
  StreamRecipe recipe;  // how it was opened: the selection, to open it again
};

// A fresh device, a second selection (its report printed again), the
// record moved to the chosen rate, and the stream built for the chosen
// format and started. `tone` passes to the stream's data callback, or is
// released on failure.
[[nodiscard]] Result<RunningAudio> start_audio(const DeviceSource& devices, tone::ToneRef tone,
                                               std::FILE* report);

// Opens a fresh device from the recipe's source, and builds and plays a
// stream on it the recipe's way, its data callback holding `tone`.
Reopen reopen_from(StreamRecipe recipe, tone::ToneRef tone);

// The whole activation, on the given device source and console streams.
void activate(GtkApplication* app, const DeviceSource& devices, std::FILE* report,
              std::FILE* errors);

}  // namespace tonmira::shell
