// The ALSA layer against real alsa-lib, on fake devices of our test plugin.
#include "audio/alsa_output.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/sample_types.h"
#include "build_settings.h"
#include "fakedev/fakedev_conf.h"
#include "support/burst_core.h"
#include "support/playlog.h"
#include "support/raw_samples.h"
#include "support/temp_dir.h"
#include "tone/output_config.h"
#include "tone/tone_stream.h"
#include "tools/frame_check.h"

namespace tonmira::audio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class AlsaLayer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { silence_library_diagnostics(); }


  // Makes the fake device with these parameters ALSA's default PCM.
  void use_device(const std::string& params) {
    reload(write_fakedev_conf(FAKEDEV_PLUGIN, (dir_ / "fake.conf").string(), params));
  }
  void use_no_device() { reload(write_no_device_conf((dir_ / "empty.conf").string())); }
  static void reload(const std::string& path) {
    ASSERT_FALSE(path.empty()) << "the configuration was not written";
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    snd_config_update_free_global();
  }

  fs::path out_file() const { return dir_ / "out.raw"; }
  std::string file_param() const { return " file \"" + out_file().string() + "\""; }

  tonmira::testing::TempDir dir_{"tonmira-alsa"};
};

using F32 = SampleCallback<float>;

Fill silent(std::span<float> buffer) {
  std::fill(buffer.begin(), buffer.end(), 0.0f);
  return Fill::Append;
}

// Collects the error callback's errors from the stream thread.
struct ErrorLog {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::vector<int> codes;
  ErrorCallback callback() {
    return [this](const StreamError& error) {
      std::lock_guard lock(mutex);
      lines.emplace_back(error.text);
      codes.push_back(error.code);
    };
  }
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

TEST_F(AlsaLayer, DefaultDeviceIsAbsentOnlyWhenNoneExists) {
  use_no_device();
  EXPECT_EQ(default_output_device(), nullptr);

  use_device("open_error 16");
  auto busy = default_output_device();
  ASSERT_NE(busy, nullptr);
  auto ranges = busy->supported_ranges();
  ASSERT_FALSE(ranges.ok());
  EXPECT_EQ(ranges.error().message, "Device or resource busy");
  EXPECT_EQ(ranges.error().code, EBUSY);
  ErrorLog errors;
  auto built = busy->build_stream({2, 48000, 256}, F32(silent), errors.callback());
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error().message, "Device or resource busy");
  EXPECT_EQ(built.error().code, EBUSY);
}

// A stream calls both its callbacks on its own thread, where an empty one
// would end the process: it is refused when built, before the device opens.
TEST_F(AlsaLayer, AStreamWithAnEmptyCallbackIsRefused) {
  use_device("open_error 16");
  auto device = default_output_device();
  ASSERT_NE(device, nullptr);
  ErrorLog errors;
  const struct {
    DataCallback data;
    ErrorCallback error;
    const char* says;
  } cases[] = {
      {F32(), errors.callback(), "The stream has no data callback"},
      {SampleCallback<std::uint16_t>(), errors.callback(), "The stream has no data callback"},
      {F32(silent), ErrorCallback(), "The stream has no error callback"},
  };
  for (const auto& c : cases) {
    auto built = device->build_stream({1, 48000, 256}, c.data, c.error);
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.error().message, c.says);
  }
}

// The stream answers what the device granted, at every rate the program
// may choose: a period of whole callbacks within half a callback of 2048
// frames at 48 kHz; a device buffer of whole periods that holds at least
// the build's depth and less than a period more; the build's lead to the
// frame. All compared in frames x 1000 against milliseconds.
TEST_F(AlsaLayer, AStreamAnswersItsPeriodBufferAndLead) {
  constexpr std::uint64_t CHUNK = 256;
  for (std::uint32_t rate : tone::PREFERRED_SAMPLE_RATES) {
    SCOPED_TRACE(rate);
    use_device("channels_min 1 channels_max 1 rates [ " + std::to_string(rate) +
               " ] formats [ \"FLOAT_LE\" ]");
    auto device = default_output_device();
    ErrorLog errors;
    auto stream = device->build_stream({1, rate, CHUNK}, F32(silent), errors.callback());
    ASSERT_TRUE(stream.ok()) << stream.error().message;
    const StreamTiming t = (*stream)->timing();
    const std::uint64_t period = t.period_frames;
    const std::uint64_t buffer = t.device_buffer_frames;
    const std::uint64_t lead = t.lead_frames;
    EXPECT_EQ(t.sample_rate, rate);
    EXPECT_EQ(period % CHUNK, 0u);
    EXPECT_LE(period * 48000, 2048 * std::uint64_t{rate} + CHUNK / 2 * 48000) << period;
    EXPECT_GE(period * 48000, 2048 * std::uint64_t{rate} - CHUNK / 2 * 48000) << period;
    ASSERT_GT(period, 0u);
    EXPECT_EQ(buffer % period, 0u);
    EXPECT_GE(buffer * 1000, std::uint64_t{rate} * build::BUFFER_MS) << buffer;
    EXPECT_LT((buffer - period) * 1000, std::uint64_t{rate} * build::BUFFER_MS) << buffer;
    EXPECT_GE(lead * 1000, std::uint64_t{rate} * build::LEAD_MS) << lead;
    EXPECT_LT((lead - 1) * 1000, std::uint64_t{rate} * build::LEAD_MS) << lead;
  }
}

// A device that will not take the planned period (1792 frames at 44.1 kHz)
// gets the fewest whole periods of its own that hold the depth: six of 2048,
// not the planned buffer rounded up to them again.
TEST_F(AlsaLayer, ADeviceThatGrantsAnotherPeriodGetsTheFewestWholePeriodsOfIt) {
  use_device("channels_min 1 channels_max 1 rates [ 44100 ] formats [ \"FLOAT_LE\" ] "
             "period_min 2048 period_max 2048");
  auto device = default_output_device();
  ErrorLog errors;
  auto stream = device->build_stream({1, 44100, 256}, F32(silent), errors.callback());
  ASSERT_TRUE(stream.ok()) << stream.error().message;
  const StreamTiming t = (*stream)->timing();
  ASSERT_EQ(t.period_frames, 2048u);
  EXPECT_EQ(t.device_buffer_frames % t.period_frames, 0u);
  EXPECT_GE(t.device_buffer_frames * 1000ull, 44100ull * build::BUFFER_MS);
  EXPECT_LT((t.device_buffer_frames - t.period_frames) * 1000ull, 44100ull * build::BUFFER_MS)
      << t.device_buffer_frames;
}

// Until it goes out of scope, the process may make no new descriptor: the
// limit is the lowest free one, so the next fails with EMFILE.
class NoNewDescriptors {
 public:
  NoNewDescriptors() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    const int lowest_free = dup(STDERR_FILENO);
    close(lowest_free);
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(lowest_free);
    setrlimit(RLIMIT_NOFILE, &lowered);
  }
  NoNewDescriptors(const NoNewDescriptors&) = delete;
  NoNewDescriptors& operator=(const NoNewDescriptors&) = delete;
  ~NoNewDescriptors() { setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

// Until it goes out of scope, no thread can be made: each asks for more
// stack than the address space holds.
class NoNewThreads {
 public:
  NoNewThreads() {
    pthread_getattr_default_np(&saved_);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, std::size_t{1} << 50);
    pthread_setattr_default_np(&huge);
    pthread_attr_destroy(&huge);
  }
  NoNewThreads(const NoNewThreads&) = delete;
  NoNewThreads& operator=(const NoNewThreads&) = delete;
  ~NoNewThreads() {
    pthread_setattr_default_np(&saved_);
    pthread_attr_destroy(&saved_);
  }

 private:
  pthread_attr_t saved_{};
};

// A stream needs a descriptor to be woken through and a thread to play on.
// Refused either, it fails with the system's code and text: the descriptor
// before the device opens (this one is busy), the thread at play.
TEST_F(AlsaLayer, AStreamRefusedWhatItRunsOnSaysWhy) {
  use_device("open_error 16");
  auto busy = default_output_device();
  ASSERT_NE(busy, nullptr);
  ErrorLog errors;
  {
    NoNewDescriptors limit;
    auto built = busy->build_stream({1, 48000, 256}, F32(silent), errors.callback());
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.error().code, EMFILE) << built.error().message;
    EXPECT_EQ(built.error().message, std::strerror(EMFILE));
  }

  use_device("channels_min 1 channels_max 1 rates [ 48000 ] formats [ \"FLOAT_LE\" ]");
  auto device = default_output_device();
  ASSERT_NE(device, nullptr);
  auto stream = device->build_stream({1, 48000, 256}, F32(silent), errors.callback());
  ASSERT_TRUE(stream.ok()) << stream.error().message;
  Status played;
  {
    NoNewThreads limit;
    played = (*stream)->play();
  }
  ASSERT_FALSE(played.ok());
  EXPECT_EQ(played.error().code, EAGAIN) << played.error().message;
  EXPECT_EQ(played.error().message, std::strerror(EAGAIN));
  EXPECT_TRUE((*stream)->play().ok()) << "a thread once refused is asked for again";
}

TEST_F(AlsaLayer, RangesPerFormatAndChannelCountInAlsaOrder) {
  struct Case {
    std::string params;
    std::vector<SupportedRange> want;
  };
  const Case cases[] = {
      {"channels_min 1 channels_max 2 rates [ 44100 48000 ] formats [ \"FLOAT_LE\" \"S16_LE\" ]",
       {{1, 44100, 48000, SampleFormat::I16},
        {2, 44100, 48000, SampleFormat::I16},
        {1, 44100, 48000, SampleFormat::F32},
        {2, 44100, 48000, SampleFormat::F32}}},
      {"channels_min 2 channels_max 2 rate_min 8000 rate_max 384000 "
       "formats [ \"U16_LE\" \"S16_BE\" \"S24_3LE\" \"MU_LAW\" \"S32_LE\" \"U8\" ]",
       {{2, 8000, 384000, SampleFormat::U8},
        {2, 8000, 384000, SampleFormat::U16},
        {2, 8000, 384000, SampleFormat::I32}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    use_device(c.params);
    auto device = default_output_device();
    ASSERT_NE(device, nullptr);
    auto ranges = device->supported_ranges();
    ASSERT_TRUE(ranges.ok()) << ranges.error().message;
    ASSERT_EQ(ranges->size(), c.want.size());
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ((*ranges)[i].channels, c.want[i].channels) << i;
      EXPECT_EQ((*ranges)[i].min_rate, c.want[i].min_rate) << i;
      EXPECT_EQ((*ranges)[i].max_rate, c.want[i].max_rate) << i;
      EXPECT_EQ((*ranges)[i].format, c.want[i].format) << i;
    }
  }
}

// At most 32 counts are listed, the smallest the device takes, however
// high they start.
TEST_F(AlsaLayer, ChannelCountsListedAreTheSmallest32) {
  struct Case {
    const char* params;
    std::size_t count;
    unsigned first, last;
  };
  const Case cases[] = {
      {"channels_min 1 channels_max 64", 32, 1, 32},
      {"channels_min 30 channels_max 64", 32, 30, 61},
      {"channels_min 40 channels_max 64", 25, 40, 64},
      {"channels_min 100 channels_max 100", 1, 100, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    use_device(std::string(c.params) + " rates [ 48000 ] formats [ \"FLOAT_LE\" ]");
    auto ranges = default_output_device()->supported_ranges();
    ASSERT_TRUE(ranges.ok()) << ranges.error().message;
    ASSERT_EQ(ranges->size(), c.count);
    EXPECT_EQ(ranges->front().channels, c.first);
    EXPECT_EQ(ranges->back().channels, c.last);
  }
}

template <class T>
std::vector<T> read_file(const fs::path& path) {
  return testing::read_raw_samples<T>(path.string()).value_or(std::vector<T>{});
}

// Starts a burst on the record, as a slider move does.
void restart(const tone::ToneRef& tone, int hz, int db) {
  auto g = tone->lock();
  tone::restart_burst(*g, hz, testing::attenuation_gain(db));
}

// A burst played through the device reaches its file frame for frame as
// the generator gives it, in each of the three sample types: silence, the
// whole burst, silence.
TEST_F(AlsaLayer, PlayedStreamWritesExactlyTheGeneratedSamples) {
  struct Case {
    const char* alsa_format;
    SampleFormat type;
  };
  const Case cases[] = {{"FLOAT_LE", SampleFormat::F32},
                        {"S16_LE", SampleFormat::I16},
                        {"U16_LE", SampleFormat::U16}};
  constexpr unsigned CHANNELS = 2;
  constexpr std::uint32_t RATE = 48000;

  for (const auto& c : cases) {
    SCOPED_TRACE(c.alsa_format);
    use_device(std::string("channels_min 2 channels_max 2 rates [ 48000 ] pace \"fast\" formats [ \"") +
               c.alsa_format + "\" ]" + file_param());
    auto device = default_output_device();
    ASSERT_NE(device, nullptr);
    auto tone = tone::make_tone_state(RATE);
    restart(tone, 1000, 6);
    auto stream = tone::build_tone_stream(*device, {CHANNELS, RATE, 256}, c.type, tone);
    ASSERT_TRUE(stream.ok()) << stream.error().message;
    ASSERT_TRUE((*stream)->play().ok());
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    auto produced = [&] {
      auto g = tone->lock();
      return g->finished;
    };
    while (!produced() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(50ms);
    stream->reset();  // stops and joins; the file is complete up to here

    const auto checked = testing::check_frames(out_file().string(), format_name(c.type), CHANNELS,
                                               RATE, 0, 0, {{{1000, 6}}});
    EXPECT_EQ(checked.status, 0) << checked.report;
  }
}

// A restart cuts the burst where the device was playing it, and the stream
// writes the lead it names, to the frame, before the new burst; at 48 and
// 44.1 kHz the default lead (TONMIRA_LEAD_MS) is no whole number of
// callbacks.
class AlsaRestart : public AlsaLayer, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(AlsaRestart, TheLeadAfterACutIsTheStreamsToTheFrame) {
  const std::uint32_t rate = GetParam();
  use_device("channels_min 1 channels_max 1 rates [ " + std::to_string(rate) +
             " ] formats [ \"FLOAT_LE\" ]" + file_param());
  auto device = default_output_device();
  ASSERT_NE(device, nullptr);
  auto tone = tone::make_tone_state(rate);
  restart(tone, 1000, 10);
  auto stream = tone::build_tone_stream(*device, {1, rate, 256}, SampleFormat::F32, tone);
  ASSERT_TRUE(stream.ok()) << stream.error().message;
  const StreamTiming timing = (*stream)->timing();
  ASSERT_TRUE((*stream)->play().ok());
  // Past the start, which waits for a full device buffer.
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * build::BUFFER_MS + 100));
  restart(tone, 1000, 20);
  (*stream)->wake();
  // The new burst, its lead and the queue behind it, all played.
  const auto rest = std::chrono::microseconds(
      timing.micros(tone::burst_length(rate) + timing.lead_frames + timing.device_buffer_frames +
                    timing.period_frames));
  std::this_thread::sleep_for(rest + 200ms);
  stream->reset();

  const auto checked = testing::check_frames(out_file().string(), "F32", 1, rate, 0,
                                             timing.lead_frames,
                                             {{{1000, 10, e2e::Kind::cut}, {1000, 20}}});
  EXPECT_EQ(checked.status, 0) << checked.report;
}

INSTANTIATE_TEST_SUITE_P(Rates, AlsaRestart, ::testing::Values(48000u, 44100u));

// Each data callback fills the 256 frames asked for, whatever the device's
// period; a stall far longer than the device buffer is one underrun, said
// once, and playing goes on.
TEST_F(AlsaLayer, CallbacksFillTheFramesAskedForAndAnUnderrunIsReportedOnce) {
  use_device("channels_min 1 channels_max 2 rates [ 48000 ] formats [ \"FLOAT_LE\" ]");
  auto device = default_output_device();
  ErrorLog errors;
  std::atomic<int> calls{0};
  std::atomic<std::size_t> span_size{0};
  auto stream = device->build_stream(
      {2, 48000, 256},
      F32([&](std::span<float> buffer) {
        if (!buffer.empty()) span_size = buffer.size();  // empty: asked only for news
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        // One stall far longer than the device buffer, once playing.
        if (++calls == 100) std::this_thread::sleep_for(std::chrono::milliseconds(2 * build::BUFFER_MS + 100));
        return Fill::Append;
      }),
      errors.callback());
  ASSERT_TRUE(stream.ok()) << stream.error().message;
  ASSERT_TRUE((*stream)->play().ok());
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (calls < 250 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  stream->reset();
  EXPECT_GE(calls.load(), 250) << "playing did not go on after the underrun";
  EXPECT_EQ(span_size.load(), 2u * 256u);
  EXPECT_EQ(errors.snapshot(), std::vector<std::string>{"Broken pipe"});
  EXPECT_EQ(errors.codes, std::vector<int>{EPIPE});
}

// A device that fails for good ends the stream: one that vanishes at once,
// one that underruns at every write however often it is prepared again,
// after a fixed number of recoveries that moved nothing, and one that
// cannot be prepared again when a restart replaces the queue. The stream
// says why, once it has, with the error's code, and its thread asks for no
// more buffers.
TEST_F(AlsaLayer, ADeviceThatFailsForGoodEndsTheStream) {
  const struct {
    const char* fault;
    int code;
    const char* reason;
    std::uint64_t underruns;  // recoveries before giving up
    int restart_at = 0;       // the data callback's call that replaces the queue; 0: none
  } cases[] = {
      {"vanish_after_frames 4800", ENODEV, "No such device", 0},
      {"jam_after_frames 4800", EPIPE, "Broken pipe", 8},
      {"prepare_error 5", EIO, "Input/output error", 0, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    use_device(std::string("channels_min 1 channels_max 1 rates [ 48000 ] pace \"fast\" ") +
               "formats [ \"FLOAT_LE\" ] " + c.fault);
    auto device = default_output_device();
    ErrorLog errors;
    std::atomic<int> calls{0};
    auto stream = device->build_stream({1, 48000, 256}, F32([&](std::span<float> buffer) {
                                         silent(buffer);
                                         return ++calls == c.restart_at ? Fill::ReplaceQueued
                                                                        : Fill::Append;
                                       }),
                                       errors.callback());
    ASSERT_TRUE(stream.ok()) << stream.error().message;
    ASSERT_TRUE((*stream)->play().ok());
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!(*stream)->health().stopped && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    const int calls_at_stop = calls;
    std::this_thread::sleep_for(200ms);
    const StreamHealth health = (*stream)->health();
    stream->reset();
    ASSERT_TRUE(health.stopped) << "the stream kept going on a device that moves nothing";
    EXPECT_EQ(calls.load(), calls_at_stop) << "the stream thread went on after the error";
    EXPECT_EQ(health.error_code, c.code);
    EXPECT_EQ(health.reason, c.reason);
    EXPECT_EQ(health.underruns, c.underruns);
    const auto lines = errors.snapshot();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.reason);
    EXPECT_EQ(errors.codes.back(), c.code);
    if (c.underruns == 0) {
      EXPECT_EQ(lines.size(), 1u) << "reported more than once";
    }
  }
}

// A restart in the middle of a stream cuts what is queued of the old tone:
// the file holds the old tone, then a lead of silence, then only the new one.
TEST_F(AlsaLayer, ARestartInMidStreamReplacesWhatIsQueued) {
  use_device("channels_min 1 channels_max 1 rates [ 48000 ] formats [ \"FLOAT_LE\" ]" + file_param());
  auto device = default_output_device();
  constexpr float OLD = 0.25f, NEW = 0.5f;
  std::atomic<bool> restart{false};
  bool restarted = false;  // the stream thread's own
  ErrorLog errors;
  auto stream = device->build_stream({1, 48000, 256}, F32([&](std::span<float> buffer) {
                                       const bool fresh = !restarted && restart.load();
                                       restarted = restarted || fresh;
                                       std::fill(buffer.begin(), buffer.end(), restarted ? NEW : OLD);
                                       return fresh ? Fill::ReplaceQueued : Fill::Append;
                                     }),
                                     errors.callback());
  ASSERT_TRUE(stream.ok()) << stream.error().message;
  const StreamTiming timing = (*stream)->timing();
  const std::uint32_t lead_frames = timing.lead_frames;
  // Long enough for the device buffer to be full, whatever its depth.
  const auto filled = std::chrono::microseconds(timing.micros(timing.device_buffer_frames)) + 150ms;
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE((*stream)->play().ok());
  std::this_thread::sleep_for(filled);  // past the start: the device buffer is full of the old tone
  restart = true;
  (*stream)->wake();
  // Frames heard by now, give or take the start; the queue holds a device
  // buffer more.
  const auto heard_by_restart = static_cast<std::size_t>(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() * 48000);
  std::this_thread::sleep_for(filled);
  stream->reset();

  const auto written = read_file<float>(out_file());
  std::size_t i = 0;
  while (i < written.size() && written[i] == OLD) ++i;
  const std::size_t old_frames = i;
  while (i < written.size() && written[i] == 0.0f) ++i;
  const std::size_t lead = i - old_frames;
  while (i < written.size() && written[i] == NEW) ++i;
  EXPECT_GT(old_frames, 0u);
  EXPECT_LT(old_frames, heard_by_restart + 48000 / 8) << "the old tone played on to the end of its queue";
  EXPECT_EQ(lead, lead_frames) << "the lead of silence the stream gives";
  EXPECT_GT(i - old_frames - lead, 0u) << "the new tone never played";
  EXPECT_EQ(i, written.size()) << "something else at frame " << i;
}


std::int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// A wake with nothing new, and then a restart within the same device period:
// the restart is heard after its lead of silence and a few milliseconds to
// refill the queue, not when the device next has room, up to a period
// later. Both come just after the device's wake, where that wait is longest.
TEST_F(AlsaLayer, ARestartRightAfterAnIdleWakeIsHeardAfterItsLeadAlone) {
  constexpr std::uint32_t RATE = 48000;
  const fs::path playlog = dir_ / "play.log";
  use_device("channels_min 1 channels_max 1 rates [ 48000 ] formats [ \"FLOAT_LE\" ]" +
             file_param() + " playlog \"" + playlog.string() + "\"");
  auto device = default_output_device();
  constexpr float OLD = 0.25f, NEW = 0.5f;
  std::atomic<bool> restart{false};
  std::atomic<std::int64_t> last_fill_ns{0};
  bool restarted = false;  // the stream thread's own
  ErrorLog errors;
  auto stream = device->build_stream({1, RATE, 256}, F32([&](std::span<float> buffer) {
                                       const bool fresh = !restarted && restart.load();
                                       restarted = restarted || fresh;
                                       std::fill(buffer.begin(), buffer.end(), restarted ? NEW : OLD);
                                       if (!buffer.empty()) last_fill_ns = monotonic_ns();
                                       return fresh ? Fill::ReplaceQueued : Fill::Append;
                                     }),
                                     errors.callback());
  ASSERT_TRUE(stream.ok()) << stream.error().message;
  const StreamTiming timing = (*stream)->timing();
  const auto filled = std::chrono::microseconds(timing.micros(timing.device_buffer_frames)) + 150ms;
  ASSERT_TRUE((*stream)->play().ok());
  std::this_thread::sleep_for(filled);  // playing, with the device buffer full of the old tone

  // Just after the device's wake, which the stream answered with a few fills.
  const std::int64_t before = last_fill_ns;
  while (last_fill_ns == before) std::this_thread::sleep_for(100us);
  std::this_thread::sleep_for(2ms);
  (*stream)->wake();
  std::this_thread::sleep_for(2ms);
  const std::int64_t restart_ns = monotonic_ns();
  restart = true;
  (*stream)->wake();
  std::this_thread::sleep_for(filled);
  stream->reset();

  const auto written = read_file<float>(out_file());
  const auto first_new = std::find(written.begin(), written.end(), NEW) - written.begin();
  ASSERT_LT(static_cast<std::size_t>(first_new), written.size()) << "the new tone never played";
  const auto heard_ns = testing::played_at(testing::read_playlog(playlog.string()),
                                           static_cast<std::uint64_t>(first_new), RATE);
  ASSERT_TRUE(heard_ns.has_value());
  const double after_lead_ms = static_cast<double>(static_cast<std::int64_t>(*heard_ns) - restart_ns -
                                                   timing.micros(timing.lead_frames) * 1000) /
                               1e6;
  EXPECT_LT(after_lead_ms, 10.0) << "the restart waited for the device (period "
                                 << timing.micros(timing.period_frames) / 1000 << " ms)";
  EXPECT_GT(after_lead_ms, 0.0);
}

}  // namespace
}  // namespace tonmira::audio
