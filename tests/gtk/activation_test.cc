// The activation sequence in-process, on fake devices: each activation
// builds its own window, record and stream, and every failure before the
// window is one line on the error stream with no window left behind.
#include "shell/activation_internal.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/fake_device.h"
#include "support/widget_tree.h"
#include "ui/layout.h"

namespace tonmira::shell {
namespace {

using audio::SampleFormat;
using testing::FakeDevice;
using testing::FakeStreamLog;
using testing::range;

// Captures what one activation prints on its two console streams.
class Console {
 public:
  // open_memstream keeps the addresses of the text and size members and writes through them later,
  // so a Console must stay where it was built.
  Console() : out_(open_memstream(&out_text_, &out_size_)), err_(open_memstream(&err_text_, &err_size_)) {}
  ~Console() {
    // Closing comes first because fclose may still write to the buffers; after it they belong to
    // the caller, who must free them.
    close();
    std::free(out_text_);
    std::free(err_text_);
  }
  std::FILE* out() { return out_; }
  std::FILE* err() { return err_; }
  std::string out_text() {
    // The text pointer and size are up to date only after a flush, and a later write may move the
    // buffer, so the text is copied out.
    std::fflush(out_);
    return std::string(out_text_, out_size_);
  }
  std::string err_text() {
    std::fflush(err_);
    return std::string(err_text_, err_size_);
  }

 private:
  void close() {
    if (out_) std::fclose(out_);
    if (err_) std::fclose(err_);
    out_ = err_ = nullptr;
  }
  char* out_text_ = nullptr;
  char* err_text_ = nullptr;
  std::size_t out_size_ = 0;
  std::size_t err_size_ = 0;
  // Declared after the text and size members on purpose: members initialize in declaration order,
  // and the initializers above would otherwise wipe what open_memstream stored there.
  std::FILE* out_;
  std::FILE* err_;
};

FakeDevice device_with(std::vector<audio::SupportedRange> ranges) {
  FakeDevice d;
  d.ranges = std::move(ranges);
  return d;
}

class Activation : public ::testing::Test {
 protected:
  void SetUp() override {
    // Non-unique, so a second instance of the same id on the bus is not handed this one's
    // activations.
    app_ = gtk_application_new("org.tonmira.ActivationTest", G_APPLICATION_NON_UNIQUE);
    GError* error = nullptr;
    // Registering emits startup, which must have happened before a window can be added to the
    // application.
    ASSERT_TRUE(g_application_register(G_APPLICATION(app_), nullptr, &error));
  }
  void TearDown() override {
    // Destroying a window takes it off the application's list and frees its node, so the head is
    // fetched anew each round instead of following next.
    for (GList* w = gtk_application_get_windows(app_); w;
         w = gtk_application_get_windows(app_)) {
      gtk_widget_destroy(GTK_WIDGET(w->data));
    }
    g_object_unref(app_);
  }
  std::vector<GtkWindow*> windows() const {
    std::vector<GtkWindow*> out;
    for (GList* w = gtk_application_get_windows(app_); w; w = w->next) {
      out.push_back(GTK_WINDOW(w->data));
    }
    return out;
  }
  GtkApplication* app_ = nullptr;
};

// What one successful selection prints. An activation that gets as far as its window selects twice
// and so prints this twice.
const char* const REPORT_48K =
    "Default output device: Fake Output\n"
    "Enumerated supported preferred sample rates:\n"
    "  48000 Hz | 2 ch | F32\n"
    "Selected output config: 48000 Hz | 2 ch | F32\n";

// The 7.0 fill lies outside what a tone or silence produces, so samples the callback leaves
// unwritten fail a check for silence. The count is of interleaved samples, not frames.
std::vector<float> pull(const FakeStreamLog& log, std::size_t samples) {
  std::vector<float> buffer(samples, 7.0f);
  std::get<audio::SampleCallback<float>>(log.data)(std::span<float>(buffer));
  return buffer;
}

TEST_F(Activation, EachActivationBuildsAnIndependentSet) {
  testing::DeviceSequence queue;
  // Two devices for each of two activations: one for the first selection, one for the stream's.
  for (int i = 0; i < 4; ++i) queue.queue.push_back(device_with({range(2, 48000, 48000, SampleFormat::F32)}));
  Console console;
  activate(app_, queue.source(), console.out(), console.err());
  ASSERT_EQ(windows().size(), 1u);
  // Kept by pointer, since GTK orders the list by most recent focus and an index may name another
  // window after the second activation.
  GtkWindow* first = windows()[0];
  activate(app_, queue.source(), console.out(), console.err());

  EXPECT_EQ(console.out_text(), std::string(REPORT_48K) + REPORT_48K + REPORT_48K + REPORT_48K);
  EXPECT_EQ(console.err_text(), "");
  ASSERT_EQ(windows().size(), 2u);
  ASSERT_EQ(queue.streams.size(), 2u);
  for (const auto& s : queue.streams) {
    EXPECT_TRUE(s->playing);
    EXPECT_EQ(s->config.sample_rate, 48000u);
    EXPECT_EQ(s->config.channels, 2u);
    EXPECT_EQ(s->config.callback_frames, 256u);
  }

  // A tone started in one window sounds only in that window's stream.
  GtkWindow* second = windows()[0] == first ? windows()[1] : windows()[0];
  const std::string second_title = gtk_window_get_title(second);
  gtk_range_set_value(testing::column_slider(first, 16), 20.0);
  EXPECT_STREQ(gtk_window_get_title(first), "GTK3_Tonmira - 1000 Hz @ -20 dB | SR 48000 Hz");
  EXPECT_EQ(gtk_window_get_title(second), second_title);
  // 512 samples over 2 channels are 256 frames, one callback's worth.
  const auto first_samples = pull(*queue.streams[0], 512);
  const auto second_samples = pull(*queue.streams[1], 512);
  std::size_t loud = 0;
  for (float v : first_samples) loud += v != 0.0f;
  // A sine may be exactly zero where it crosses. At 1000 Hz and 48000 Hz that is every 24 frames,
  // at most 11 of 256 frames or 22 samples, so 400 leaves ample room.
  EXPECT_GT(loud, 400u);
  for (float v : second_samples) EXPECT_EQ(v, 0.0f);
}

// A device that answers differently the second time must not leave the
// record at the first answer's rate: every tone would play off pitch.
TEST_F(Activation, RecordStreamAndTitleAllRunAtTheSecondSelectionsRate) {
  testing::DeviceSequence queue;
  // One channel, so that a sample's index is also its frame and the period measured below needs no
  // division.
  queue.queue.push_back(device_with({range(1, 48000, 48000, SampleFormat::F32)}));
  queue.queue.push_back(device_with({range(1, 44100, 44100, SampleFormat::F32)}));
  Console console;
  activate(app_, queue.source(), console.out(), console.err());
  ASSERT_EQ(windows().size(), 1u);
  ASSERT_EQ(queue.streams.size(), 1u);
  EXPECT_EQ(queue.streams[0]->config.sample_rate, 44100u);
  GtkWindow* window = windows()[0];
  EXPECT_STREQ(gtk_window_get_title(window),
               "Tonmira — pure-tone audiogram generator by the Tonmira developers | Output SR 44100 Hz");
  // One step from the slider's start of 40; setting 40 itself would change nothing and run no
  // handler.
  gtk_range_set_value(testing::column_slider(window, 16), 41.0);
  EXPECT_STREQ(gtk_window_get_title(window), "GTK3_Tonmira - 1000 Hz @ -41 dB | SR 44100 Hz");
  // 1000 Hz at 44100 Hz: a zero crossing upwards every 44.1 samples.
  const auto samples = pull(*queue.streams[0], 44100);
  std::vector<std::size_t> rises;
  for (std::size_t i = 1; i < samples.size(); ++i)
    if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) rises.push_back(i);
  // One second holds about 1000 cycles. This also keeps front, back and the division below valid.
  ASSERT_GE(rises.size(), 900u);
  // Averaging over nearly 1000 periods shrinks the one-sample error of the end points to about
  // 0.001. A record left at 48000 Hz would give a period of 48 samples, a tone of 918.75 Hz.
  const double period = double(rises.back() - rises.front()) / double(rises.size() - 1);
  EXPECT_NEAR(period, 44.1, 0.01);
}

TEST_F(Activation, EveryFailureIsOneLineAndNoWindow) {
  struct Case {
    const char* what;
    // The answers in the order they are asked for; nullopt stands for no default device.
    std::vector<std::optional<FakeDevice>> devices;
    const char* line;
    int reports;  // how many full reports reach the output stream
  };
  const auto good = device_with({range(2, 48000, 48000, SampleFormat::F32)});
  auto busy = good;
  busy.ranges_error = "Device or resource busy";
  // Selection accepts the I32 range and reports it twice; the failure comes only when a stream is
  // to be made for that format.
  const auto i32 = device_with({range(2, 48000, 48000, SampleFormat::F32),
                                range(2, 192000, 192000, SampleFormat::I32)});
  auto build_fails = good;
  build_fails.build_error = "Invalid argument";
  auto play_fails = good;
  play_fails.play_error = "Device or resource busy";
  // In the order an activation proceeds. A failure in the first selection leaves no report, one in
  // the second leaves 1, and one after both leaves 2. The prefix tells the two selections apart
  // where the device's own error is the same.
  const Case cases[] = {
      {"no device", {std::nullopt}, "No default output device available\n", 0},
      {"first selection", {busy}, "Failed to choose output config: Device or resource busy\n", 0},
      {"device gone before the stream", {good, std::nullopt},
       "Failed to start audio: No default output device available\n", 1},
      {"second selection", {good, busy}, "Failed to start audio: Device or resource busy\n", 1},
      {"format without a stream", {i32, i32},
       "Failed to start audio: Unsupported sample format: I32\n", 2},
      {"build", {good, build_fails}, "Failed to start audio: Invalid argument\n", 2},
      {"play", {good, play_fails}, "Failed to start audio: Device or resource busy\n", 2},
  };
  // The cases share one application, so a window left by one would also show up in those after it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::DeviceSequence queue;
    queue.queue = c.devices;
    Console console;
    activate(app_, queue.source(), console.out(), console.err());
    EXPECT_EQ(console.err_text(), c.line);
    EXPECT_TRUE(windows().empty());
    const std::string out = console.out_text();
    std::size_t reports = 0;
    // This is the last line of a report, so finding it means the report was finished. Searching on
    // from at + 1 steps past the match just counted.
    for (std::size_t at = out.find("Selected output config:"); at != std::string::npos;
         at = out.find("Selected output config:", at + 1)) {
      ++reports;
    }
    EXPECT_EQ(reports, static_cast<std::size_t>(c.reports));
    for (const auto& s : queue.streams) {
      EXPECT_FALSE(s->playing);
      // The stream and the record its callback held are gone.
      EXPECT_EQ(s.use_count(), 1);
    }
  }
}

}  // namespace
}  // namespace tonmira::shell
