#include "shell/activation.h"

#include <string>

#include "audio/alsa_output.h"
#include "shell/window.h"
#include "tone/tone_stream.h"

namespace tonmira::shell {

namespace {

void print_line(std::FILE* out, const char* prefix, const std::string& message) {
  std::fprintf(out, "%s%s\n", prefix, message.c_str());
  std::fflush(out);
}

}  // namespace

Result<RunningAudio> start_audio(const DeviceSource& devices, tone::ToneRef tone,
                                 std::FILE* report) {
  auto device = devices();
  if (!device) return Error{"No default output device available"};

  auto choice = tone::choose_output_config(*device, report);
  if (!choice) return std::move(choice).error();

  // The device may answer differently than it did for the first
  // selection (a server restarted, a card replugged): the tone must be
  // generated at the rate the stream really runs at.
  tone::set_sample_rate(*tone, choice->sample_rate);
  const audio::StreamConfig config{choice->channels, choice->sample_rate, choice->buffer_frames};
  auto stream = tone::build_tone_stream(*device, config, choice->sample_format, tone,
                                        choice->channels);
  if (!stream) return std::move(stream).error();

  if (auto played = (*stream)->play(); !played) return std::move(played).error();
  StreamHolder holder(std::move(*stream));
  listen_for_restarts(*tone, holder);
  return RunningAudio{std::move(holder), *choice, StreamRecipe{devices, config, choice->sample_format}};
}

Reopen reopen_from(StreamRecipe recipe, tone::ToneRef tone) {
  if (!recipe.devices) return {};
  return [recipe = std::move(recipe), tone = std::move(tone)]() -> StreamHolder {
    auto device = recipe.devices();
    if (!device) return nullptr;
    auto stream = tone::build_tone_stream(*device, recipe.config, recipe.format, tone,
                                          recipe.config.channels);
    if (!stream) return nullptr;
    if (auto played = (*stream)->play(); !played) return nullptr;
    return StreamHolder(std::move(*stream));
  };
}

void activate(GtkApplication* app, const DeviceSource& devices, std::FILE* report,
              std::FILE* errors) {
  const auto device = devices();
  if (!device) {
    print_line(errors, "", "No default output device available");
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

  assemble_main_window(app, tone, std::move(audio->stream), audio->choice.sample_rate,
                       reopen_from(std::move(audio->recipe), tone));
}

void on_activate(GtkApplication* app, gpointer) {
  activate(app, audio::default_output_device, stdout, stderr);
}

}  // namespace tonmira::shell
