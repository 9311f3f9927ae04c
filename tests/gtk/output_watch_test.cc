// The redraw timer's watch over the stream, on fake streams whose health the
// test sets: a dropout inside a burst is marked until the next burst, an
// output that stops for good is shown and starts no tone, and the same
// device opened again brings everything back.
#include "shell/output_watch.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "shell/activation_internal.h"
#include "support/fake_device.h"
#include "tone/tone_stream.h"
#include "ui/titles.h"
#include "ui_harness.h"

namespace tonmira::testing {
namespace {

constexpr std::int64_t SECOND = 1'000'000;

// A device whenever asked, until the test takes it away.
DeviceSequence always_a_device() {
  DeviceSequence d;
  d.after.emplace();
  return d;
}

struct Watched {
  Harness h;
  DeviceSequence devices = always_a_device();
  shell::StreamRecipe recipe{devices.source(), {1, 48000, 256}, audio::SampleFormat::F32};
  std::unique_ptr<shell::OutputWatch> watch;
  bool playing = true;  // as the watch last reported it

  Watched() {
    auto device = recipe.devices();
    auto stream = tone::build_tone_stream(*device, recipe.config, recipe.format, h.tone);
    EXPECT_TRUE(stream.ok());
    EXPECT_TRUE((*stream)->play().ok());
    watch = std::make_unique<shell::OutputWatch>(
        shell::StreamHolder(std::move(*stream)), shell::reopen_from(recipe, h.tone), h.tone,
        [this](bool now_playing) {
          playing = now_playing;
          ui::show_output_state(h.window, now_playing, recipe.config.sample_rate);
        });
  }
  std::size_t loud_samples_pulled() const {
    std::vector<float> buffer(4096, 0.0f);
    std::get<audio::SampleCallback<float>>(devices.last()->data)(std::span<float>(buffer));
    std::size_t loud = 0;
    for (float v : buffer) loud += v != 0.0f;
    return loud;
  }
};

TEST(OutputWatch, StoppedOutputIsShownStartsNoToneAndComesBackWithTheDevice) {
  Watched w;
  gtk_range_set_value(w.h.slider(16), 30.0);
  EXPECT_STREQ(w.h.title(), "GTK3_Tonmira - 1000 Hz @ -30 dB | SR 48000 Hz");
  w.watch->tick(0);
  EXPECT_TRUE(w.playing);
  EXPECT_FALSE(snapshot(w.h.tone).output_stopped);

  w.devices.last()->health.stopped = true;
  w.devices.last()->health.error_code = ECONNREFUSED;
  w.devices.last()->health.reason = "Connection refused";
  w.devices.after.reset();
  w.watch->tick(10 * SECOND);
  EXPECT_FALSE(w.playing);
  EXPECT_STREQ(w.h.title(), ui::STOPPED_TITLE);
  {
    const tone::ToneState s = snapshot(w.h.tone);
    EXPECT_TRUE(s.output_stopped);
    EXPECT_TRUE(s.finished) << "the unheard burst would resume with the output";
    const tone::OutputStatus& why = w.h.tone->output_status();
    EXPECT_EQ(why.error_code, ECONNREFUSED);
    EXPECT_STREQ(why.error.c_str(), "Connection refused");
    EXPECT_EQ(why.retry_seconds, 1u);
  }

  // The label follows the slider; no burst starts and none is named.
  gtk_range_set_value(w.h.slider(16), 31.0);
  EXPECT_STREQ(w.h.label(16), "1000\n-31 dB");
  EXPECT_STREQ(w.h.title(), ui::STOPPED_TITLE);
  EXPECT_TRUE(snapshot(w.h.tone).finished);

  // About once a second, and only then, the device is looked for again.
  const int asked = w.devices.asked;
  w.watch->tick(10 * SECOND + SECOND / 2);
  EXPECT_EQ(w.devices.asked, asked);
  w.watch->tick(11 * SECOND);
  EXPECT_EQ(w.devices.asked, asked + 1);
  EXPECT_FALSE(w.playing);

  w.devices.after.emplace();
  w.watch->tick(12 * SECOND);
  ASSERT_TRUE(w.playing);
  EXPECT_TRUE(w.devices.last()->playing);
  EXPECT_EQ(w.devices.last()->config.sample_rate, 48000u);
  EXPECT_EQ(w.devices.last()->config.channels, 1u);
  EXPECT_EQ(w.h.title(), ui::first_title(48000));
  EXPECT_FALSE(snapshot(w.h.tone).output_stopped);

  gtk_range_set_value(w.h.slider(16), 32.0);
  EXPECT_STREQ(w.h.title(), "GTK3_Tonmira - 1000 Hz @ -32 dB | SR 48000 Hz");
  EXPECT_GT(w.loud_samples_pulled(), 4000u);
}

// Each slider move wakes the stream that plays, so that it fetches the new
// burst at once: the one start_audio opened, none while the output is
// stopped, and the reopened one after that, never the one that stopped.
TEST(OutputWatch, ARestartWakesTheStreamThatPlaysNow) {
  Harness h;
  DeviceSequence devices = always_a_device();
  devices.after->ranges = {range(1, 48000, 48000, audio::SampleFormat::F32)};
  std::FILE* quiet = std::fopen("/dev/null", "w");
  ASSERT_NE(quiet, nullptr);
  auto audio = shell::start_audio(devices.source(), h.tone, quiet);
  std::fclose(quiet);
  ASSERT_TRUE(audio.ok()) << audio.error().message;
  shell::OutputWatch watch(std::move(audio->stream), shell::reopen_from(audio->recipe, h.tone),
                           h.tone, {});
  const auto first = devices.last();
  gtk_range_set_value(h.slider(16), 30.0);
  EXPECT_EQ(first->wakes, 1);

  first->health.stopped = true;
  watch.tick(0);
  gtk_range_set_value(h.slider(16), 31.0);
  EXPECT_EQ(first->wakes, 1) << "the stopped stream is closed and not told";

  watch.tick(2 * SECOND);
  ASSERT_NE(devices.last(), first) << "no stream was reopened";
  gtk_range_set_value(h.slider(16), 32.0);
  EXPECT_EQ(devices.last()->wakes, 1);
  EXPECT_EQ(first->wakes, 1);
}

// A device that opens but fails at once is tried at 1, 2, 4 ... up to 32 s;
// one that then runs a while is, when it fails, tried every second again.
TEST(OutputWatch, ReopenedStreamsThatFailAtOnceAreTriedLessOften) {
  Watched w;
  std::int64_t now = 0;
  std::vector<std::int64_t> promised;  // the interval the notice gives, at each stop
  auto fail_now = [&] {
    w.devices.last()->health.stopped = true;
    w.devices.last()->health.reason = "No such device";
    w.watch->tick(now);
    ASSERT_FALSE(w.playing);
    promised.push_back(w.h.tone->output_status().retry_seconds);
  };
  // Ticks every 16 ms until the watch opens the device again; the wait.
  auto wait_for_reopen = [&] {
    const std::int64_t from = now;
    while (!w.playing && now - from < 60 * SECOND) w.watch->tick(now += SECOND / 64);
    return (now - from + SECOND / 2) / SECOND;
  };
  w.watch->tick(now);
  fail_now();
  std::vector<std::int64_t> waits;
  for (int i = 0; i < 7; ++i) {
    waits.push_back(wait_for_reopen());
    now += SECOND / 10;
    fail_now();
  }
  EXPECT_EQ(waits, (std::vector<std::int64_t>{1, 2, 4, 8, 16, 32, 32}));
  // The listener is told each wait as it really is.
  EXPECT_EQ(promised, (std::vector<std::int64_t>{1, 2, 4, 8, 16, 32, 32, 32}));

  EXPECT_EQ(wait_for_reopen(), 32);
  now += 10 * SECOND;  // it runs a while this time
  fail_now();
  EXPECT_EQ(promised.back(), 1);
  EXPECT_EQ(wait_for_reopen(), 1);
  EXPECT_EQ(w.h.title(), ui::first_title(48000));
}

TEST(OutputWatch, AnUnderrunMarksTheBurstHeardUntilTheNextOne) {
  Watched w;
  gtk_range_set_value(w.h.slider(16), 30.0);
  w.watch->tick(0);
  EXPECT_FALSE(w.h.tone->output_status().dropout);
  w.devices.last()->health.underruns = 1;
  w.watch->tick(SECOND / 60);
  EXPECT_TRUE(w.h.tone->output_status().dropout);

  gtk_range_set_value(w.h.slider(16), 31.0);
  EXPECT_FALSE(w.h.tone->output_status().dropout) << "a new burst starts clean";

  // An underrun long after the burst ended belongs to no tone.
  {
    auto guard = w.h.tone->lock();
    guard->remaining = 0;
    guard->finished = true;
  }
  w.watch->tick(5 * SECOND);
  w.devices.last()->health.underruns = 2;
  w.watch->tick(6 * SECOND);
  EXPECT_FALSE(w.h.tone->output_status().dropout);
  EXPECT_TRUE(w.playing);
  EXPECT_FALSE(snapshot(w.h.tone).output_stopped);
}

// An underrun counts against the burst for as long as the stream says its
// end may still be unheard: the device buffer and one period, from the
// last look that found the burst sounding.
TEST(OutputWatch, AnUnderrunCountsAgainstTheBurstWhileItsEndMayBeUnheard) {
  const struct {
    std::uint32_t device_buffer_frames, period_frames;  // at 48 kHz
    std::int64_t after_us;
    bool dropout;
  } cases[] = {
      {12288, 2048, 298'000, true},  // 298.7 ms
      {12288, 2048, 299'000, false},
      {48000, 0, 1'000'000, true},
      {48000, 0, 1'001'000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.device_buffer_frames << " + " << c.period_frames << " frames, "
                                      << c.after_us << " us");
    Watched w;
    w.devices.last()->timing = {48000, c.period_frames, c.device_buffer_frames, 0};
    gtk_range_set_value(w.h.slider(16), 30.0);
    w.watch->tick(SECOND);
    {
      auto guard = w.h.tone->lock();
      guard->remaining = 0;
      guard->finished = true;
    }
    w.devices.last()->health.underruns = 1;
    w.watch->tick(SECOND + c.after_us);
    EXPECT_EQ(w.h.tone->output_status().dropout, c.dropout);
  }
}

}  // namespace
}  // namespace tonmira::testing
