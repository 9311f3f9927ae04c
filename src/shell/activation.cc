/*
 * Brings up sound before any window exists. The device source is asked once for a configuration
 * whose rate seeds the tone record, and again for the device that is really opened. The running
 * stream, the record and a way to reopen then go to the window together. A failure on the way
 * prints one line on the error stream and returns before the window is assembled.
 */
#include "shell/activation.h"

#include <string>
#include <utility>

#include "audio/alsa_output.h"
#include "shell/activation_internal.h"
#include "shell/window.h"
#include "tone/output_config.h"
#include "tone/tone_stream.h"

namespace tonmira::shell {

namespace {

constexpr const char* NO_DEVICE = "No default output device available";

void print_line(std::FILE* out, const char* prefix, const std::string& message) {
  std::fprintf(out, "%s%s\n", prefix, message.c_str());
  std::fflush(out);
}

// The device answers anew each time (a server restarted, a card replugged),
// so the caller hands in the one it has just asked.
Result<StreamHolder> play_on(audio::OutputDevice& device, const StreamRecipe& recipe,
                             tone::ToneRef tone) {
  auto stream = tone::build_tone_stream(device, recipe.config, recipe.format, std::move(tone));
  if (!stream) return std::move(stream).error();
  // If play() fails, the stream is still owned here alone, so returning destroys it.
  if (auto played = (*stream)->play(); !played) return std::move(played).error();
  return StreamHolder(std::move(*stream));
}

}  // namespace

Result<RunningAudio> start_audio(const DeviceSource& devices, tone::ToneRef tone,
                                 std::FILE* report) {
  auto device = devices();
  if (!device) return Error{NO_DEVICE};

  auto choice = tone::choose_output_config(*device, report);
  if (!choice) return std::move(choice).error();

  // The device may answer differently than it did for the first
  // selection: the tone must be generated at the rate the stream really
  // runs at.
  tone::set_sample_rate(*tone, choice->sample_rate);
  StreamRecipe recipe{devices,
                      {choice->channels, choice->sample_rate, choice->buffer_frames},
                      choice->sample_format};
  auto stream = play_on(*device, recipe, tone);
  if (!stream) return std::move(stream).error();
  // The listener holds the stream weakly, so the record and the stream do not keep each other
  // alive.
  listen_for_restarts(*tone, *stream);
  return RunningAudio{std::move(*stream), std::move(recipe)};
}

Reopen reopen_from(StreamRecipe recipe, tone::ToneRef tone) {
  // An empty source yields an empty Reopen, which OutputWatch takes to mean that a stopped stream
  // stays stopped.
  if (!recipe.devices) return {};
  // The closure owns its recipe and record reference, so it still works after activate has
  // returned. It may run many times, so each call passes a copy of tone. Errors collapse to null,
  // and the watch tries again after its interval.
  return [recipe = std::move(recipe), tone = std::move(tone)]() -> StreamHolder {
    auto device = recipe.devices();
    if (!device) return nullptr;
    auto stream = play_on(*device, recipe, tone);
    return stream ? std::move(*stream) : nullptr;
  };
}

void activate(GtkApplication* app, const DeviceSource& devices, std::FILE* report,
              std::FILE* errors) {
  const auto device = devices();
  if (!device) {
    print_line(errors, "", NO_DEVICE);
    return;
  }
  auto first = tone::choose_output_config(*device, report);
  if (!first) {
    print_line(errors, "Failed to choose output config: ", first.error().message);
    return;
  }

  auto tone = tone::make_tone_state(first->sample_rate);
  auto audio = start_audio(devices, tone, report);
  if (!audio) {
    print_line(errors, "Failed to start audio: ", audio.error().message);
    return;
  }

  // The rate comes from the second selection, since the first may have picked another.
  assemble_main_window(app, tone, std::move(audio->stream), audio->recipe.config.sample_rate,
                       reopen_from(std::move(audio->recipe), tone));
}

void on_activate(GtkApplication* app, gpointer) {
  activate(app, audio::default_output_device, stdout, stderr);
}

}  // namespace tonmira::shell
