// The fake playback device driven through raw alsa-lib, as the audio layer
// will drive it. Every case writes its own configuration and reloads
// alsa-lib's global configuration, which is how the project's tests switch
// devices within one process.

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fakedev_conf.h"
#include "support/playlog.h"
#include "support/raw_samples.h"
#include "support/temp_dir.h"

namespace {

using tonmira::testing::PlaylogLine;
using tonmira::testing::read_playlog;

// At this rate one period of 256 frames lasts about 5.3 ms and the buffer of 1024 frames about
// 21.3 ms; the sleeps and bounds in the cases below are reckoned from these lengths.
constexpr unsigned RATE = 48000;
constexpr snd_pcm_uframes_t PERIOD = 256;
constexpr unsigned PERIODS = 4;
constexpr snd_pcm_uframes_t BUFFER = PERIOD * PERIODS;

// Replaces alsa-lib's default handler, which prints to stderr, since many cases provoke errors on
// purpose. The signature has to match alsa-lib's handler type, variadic tail included.
void quiet(const char*, int, const char*, int, const char*, ...) {}

// Serves both elapsed time and CPU time, depending on the clock passed. Double precision is ample
// for the microsecond tolerances used here.
double seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double now() { return seconds(CLOCK_MONOTONIC); }

// unique_ptr calls its deleter only for a non-null pointer, so an empty Pcm closes nothing.
struct PcmCloser {
  void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

struct HwFree {
  void operator()(snd_pcm_hw_params_t* p) const { snd_pcm_hw_params_free(p); }
};
using HwParams = std::unique_ptr<snd_pcm_hw_params_t, HwFree>;

// Returns the whole configuration space the device offers, not yet narrowed, or null if either
// call fails. Ownership is taken before snd_pcm_hw_params_any, so the allocation is freed on that
// failure too.
HwParams any_params(snd_pcm_t* pcm) {
  snd_pcm_hw_params_t* p = nullptr;
  if (snd_pcm_hw_params_malloc(&p) < 0) return nullptr;
  HwParams params(p);
  if (snd_pcm_hw_params_any(pcm, p) < 0) return nullptr;
  return params;
}

// Narrows the space one parameter at a time and stops at the first refusal, whose error it
// returns. The trailing 0 in the rate, period and periods calls demands the exact value, not a
// near one. The final snd_pcm_hw_params installs the choice and leaves the stream prepared, so a
// caller may write at once.
int configure(snd_pcm_t* pcm, snd_pcm_format_t format, unsigned channels,
              unsigned periods = PERIODS) {
  HwParams hw = any_params(pcm);
  if (!hw) return -ENOMEM;
  int err = snd_pcm_hw_params_set_access(pcm, hw.get(), SND_PCM_ACCESS_RW_INTERLEAVED);
  if (err >= 0) err = snd_pcm_hw_params_set_format(pcm, hw.get(), format);
  if (err >= 0) err = snd_pcm_hw_params_set_channels(pcm, hw.get(), channels);
  if (err >= 0) err = snd_pcm_hw_params_set_rate(pcm, hw.get(), RATE, 0);
  if (err >= 0) err = snd_pcm_hw_params_set_period_size(pcm, hw.get(), PERIOD, 0);
  if (err >= 0) err = snd_pcm_hw_params_set_periods(pcm, hw.get(), periods, 0);
  if (err >= 0) err = snd_pcm_hw_params(pcm, hw.get());
  return err;
}

// Holds one device at a time, reached through open() and pcm(). Members are destroyed in reverse
// order, so dir_, declared before pcm_, outlives the device that writes files into it.
class FakedevTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { snd_lib_error_set_handler(quiet); }

  void TearDown() override { pcm_.reset(); }

  std::string path(const char* name) const { return (dir_ / name).string(); }

  // Writes a stereo period at a time until the device refuses one (at most 100);
  // its error, with the frames it took meanwhile added to `accepted`.
  snd_pcm_sframes_t write_until_refused(const std::vector<float>& period, std::uint64_t& accepted) {
    // The loop ends on a negative result. If 100 writes all succeed, the last positive count comes
    // back, so a caller expecting an error fails instead of hanging.
    snd_pcm_sframes_t result = 0;
    for (int i = 0; i < 100 && result >= 0; ++i) {
      // The samples are interleaved stereo, so half their number is the count of frames: 512
      // floats make one period of 256.
      result = snd_pcm_writei(pcm(), period.data(), period.size() / 2);
      if (result > 0) accepted += static_cast<std::uint64_t>(result);
    }
    return result;
  }

  // Opens "default" as the fake device with these parameters, or with no
  // default PCM at all; 0 or alsa-lib's error.
  int open(const std::optional<std::string>& params, int mode = 0) {
    // The previous device is closed before its configuration is replaced, which lets a case call
    // open() repeatedly in a loop.
    pcm_.reset();
    const std::string config_path = write_fakedev_conf(FAKEDEV_PLUGIN, path("fakedev.conf"), params);
    // No case expects -EIO, so a configuration that could not be written is not mistaken for a
    // failure the device was told to produce.
    if (config_path.empty()) return -EIO;
    // The variable has to be set before the open below, because alsa-lib reads it when it rebuilds
    // the configuration tree that the next call discards. Without that discard, the open could
    // still use the previous case's device.
    setenv("ALSA_CONFIG_PATH", config_path.c_str(), 1);
    snd_config_update_free_global();
    snd_pcm_t* pcm = nullptr;
    const int err = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, mode);
    // After a failed open pcm_ stays empty and pcm() returns null, so cases assert success before
    // they use it.
    if (err == 0) pcm_.reset(pcm);
    return err;
  }

  snd_pcm_t* pcm() const { return pcm_.get(); }

  std::string stereo_s16_to_file(bool fast) const {
    return stereo_float(fast) + " formats [ \"S16_LE\" ] file \"" + path("out.raw") + "\"";
  }
  static std::string stereo_float(bool fast) {
    // Real-time pace is what the device does when no pace key is given, so only the fast variant
    // names one.
    return std::string("channels_min 2 channels_max 2") + (fast ? " pace \"fast\"" : "");
  }

  tonmira::testing::TempDir dir_{"fakedev_selftest"};
  Pcm pcm_;
};

// One configuration and what it must advertise. A rate in rates_bad may lie between rate_min and
// rate_max: the "lists" case refuses 48000 although its limits are 44100 and 96000, which shows
// that a list is not widened to a range.
struct LimitCase {
  const char* name;
  std::string params;
  unsigned channels_min, channels_max;
  unsigned rate_min, rate_max;
  std::vector<unsigned> rates_ok, rates_bad;
  std::vector<snd_pcm_format_t> formats_ok, formats_bad;
};

// Reads the limits from an unnarrowed parameter space, then probes single values. The
// snd_pcm_hw_params_test_ calls leave the space as it is, so no probe affects the next.
TEST_F(FakedevTest, AdvertisesTheConfiguredLimits) {
  const LimitCase cases[] = {
      {"defaults", "", 1, 2, 48000, 48000, {48000}, {44100, 96000},
       {SND_PCM_FORMAT_FLOAT_LE}, {SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_U16_LE}},
      {"lists",
       "channels_min 2 channels_max 2 rates [ 44100 96000 ]"
       " formats [ \"S16_LE\" \"U16_LE\" \"S32_LE\" ]",
       2, 2, 44100, 96000, {44100, 96000}, {48000, 88200},
       {SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_U16_LE, SND_PCM_FORMAT_S32_LE},
       {SND_PCM_FORMAT_FLOAT_LE, SND_PCM_FORMAT_U8}},
      {"range", "channels_max 8 rate_min 8000 rate_max 192000", 1, 8, 8000, 192000, {8000, 44100, 192000}, {7999, 192001},
       {SND_PCM_FORMAT_FLOAT_LE}, {SND_PCM_FORMAT_S16_LE}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(open(c.params, SND_PCM_NONBLOCK), 0);
    HwParams hw = any_params(pcm());
    ASSERT_TRUE(hw);
    unsigned lo = 0, hi = 0;
    int dir = 0;
    ASSERT_EQ(snd_pcm_hw_params_get_channels_min(hw.get(), &lo), 0);
    ASSERT_EQ(snd_pcm_hw_params_get_channels_max(hw.get(), &hi), 0);
    EXPECT_EQ(lo, c.channels_min);
    EXPECT_EQ(hi, c.channels_max);
    EXPECT_NE(snd_pcm_hw_params_test_channels(pcm(), hw.get(), c.channels_max + 1), 0);
    ASSERT_EQ(snd_pcm_hw_params_get_rate_min(hw.get(), &lo, &dir), 0);
    ASSERT_EQ(snd_pcm_hw_params_get_rate_max(hw.get(), &hi, &dir), 0);
    EXPECT_EQ(lo, c.rate_min);
    EXPECT_EQ(hi, c.rate_max);
    for (unsigned r : c.rates_ok) EXPECT_EQ(snd_pcm_hw_params_test_rate(pcm(), hw.get(), r, 0), 0) << r;
    for (unsigned r : c.rates_bad) EXPECT_NE(snd_pcm_hw_params_test_rate(pcm(), hw.get(), r, 0), 0) << r;
    for (auto f : c.formats_ok) {
      EXPECT_EQ(snd_pcm_hw_params_test_format(pcm(), hw.get(), f), 0) << snd_pcm_format_name(f);
    }
    for (auto f : c.formats_bad) {
      EXPECT_NE(snd_pcm_hw_params_test_format(pcm(), hw.get(), f), 0) << snd_pcm_format_name(f);
    }
    // Only read/write access is on offer, which is why configure() asks for
    // SND_PCM_ACCESS_RW_INTERLEAVED.
    EXPECT_NE(snd_pcm_hw_params_test_access(pcm(), hw.get(), SND_PCM_ACCESS_MMAP_INTERLEAVED), 0);
  }
}

TEST_F(FakedevTest, AcceptsPeriodsWithinTheLimits) {
  struct Case {
    const char* name;
    // Appended directly to the stereo parameters, so a non-empty value needs its leading space to
    // keep its key apart from the number before it.
    const char* limits;
    snd_pcm_uframes_t period;
    unsigned periods;
    bool accepted;
  };
  const Case cases[] = {
      {"defaults, 4 periods", "", 256, 4, true},
      {"defaults, 32 periods", "", 256, 32, true},
      {"period below its minimum", " period_min 512", 256, 4, false},
      {"period at its minimum", " period_min 512", 512, 4, true},
      {"periods above their maximum", " periods_max 8", 256, 16, false},
      {"periods at their maximum", " periods_max 8", 256, 8, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(open(stereo_float(false) + c.limits, SND_PCM_NONBLOCK), 0);
    HwParams hw = any_params(pcm());
    ASSERT_TRUE(hw);
    // Format and channels are settled under assertions first, so that a refusal below comes from
    // the period settings. The limits count frames: with period_min 512, a period of 256 is
    // refused though it holds 2048 bytes.
    ASSERT_EQ(snd_pcm_hw_params_set_format(pcm(), hw.get(), SND_PCM_FORMAT_FLOAT_LE), 0);
    ASSERT_EQ(snd_pcm_hw_params_set_channels(pcm(), hw.get(), 2), 0);
    // A refusal may surface at any of the three steps, and each counts as not accepted.
    const bool ok = snd_pcm_hw_params_set_period_size(pcm(), hw.get(), c.period, 0) == 0 &&
                    snd_pcm_hw_params_set_periods(pcm(), hw.get(), c.periods, 0) == 0 &&
                    snd_pcm_hw_params(pcm(), hw.get()) == 0;
    EXPECT_EQ(ok, c.accepted);
  }
}

// The configuration takes the errno as a positive number and the open returns it negated. With no
// params the file defines no default PCM, so that -ENOENT comes from alsa-lib's lookup and not
// from the device.
TEST_F(FakedevTest, OpenFailsAsConfigured) {
  const struct {
    const char* name;
    std::optional<std::string> params;
    int error;
  } cases[] = {{"busy", "open_error 16", -EBUSY},
               {"no such device", "open_error " + std::to_string(ENODEV), -ENODEV},
               {"no default", std::nullopt, -ENOENT}};
  for (const auto& c : cases) {
    for (int mode : {0, SND_PCM_NONBLOCK}) {
      SCOPED_TRACE(std::string(c.name) + (mode ? " non-blocking" : " blocking"));
      EXPECT_EQ(open(c.params, mode), c.error);
    }
  }
  EXPECT_STREQ(snd_strerror(-16), "Device or resource busy");
}

TEST_F(FakedevTest, FileHoldsExactlyTheFramesWritten) {
  ASSERT_EQ(open(stereo_s16_to_file(true)), 0);
  ASSERT_EQ(configure(pcm(), SND_PCM_FORMAT_S16_LE, 2), 0);
  std::vector<std::int16_t> samples(2 * 5000);
  // The product passes 32767 and wraps in the cast, yet all 10000 values stay distinct, because 7
  // is odd and its multiples repeat only after 65536 steps. A lost, repeated or swapped sample
  // therefore shows.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i * 7);
  std::size_t frame = 0;
  // Odd sizes, one of them larger than the device buffer.
  for (snd_pcm_uframes_t chunk : {1, 333, 4666}) {
    // The device is open in blocking mode, so even the chunk of 4666 frames, over four times the
    // buffer, is taken whole. The three chunks add up to the 5000 frames prepared.
    ASSERT_EQ(snd_pcm_writei(pcm(), samples.data() + 2 * frame, chunk),
              static_cast<snd_pcm_sframes_t>(chunk));
    frame += chunk;
  }
  // Drain plays out what is still queued; the file is then read only after the device has been
  // closed.
  ASSERT_EQ(snd_pcm_drain(pcm()), 0);
  pcm_.reset();
  const std::vector<char> bytes =
      tonmira::testing::read_raw_samples<char>(path("out.raw")).value_or(std::vector<char>{});
  ASSERT_EQ(bytes.size(), samples.size() * sizeof(std::int16_t));
  EXPECT_EQ(std::memcmp(bytes.data(), samples.data(), bytes.size()), 0);
}

// Frames leave at the pace of the clock: the delay alsa-lib reports, the
// play times in the playlog and the time a blocking write takes all agree
// with CLOCK_MONOTONIC, and the writer sleeps while it waits.
TEST_F(FakedevTest, RealtimePaceFollowsTheClock) {
  ASSERT_EQ(open(stereo_float(false) + " playlog \"" + path("play.log") + "\""), 0);
  // A deep buffer, so that a writer held up by a loaded machine does not
  // underrun: what is checked is the clock, not the writer.
  constexpr unsigned DEEP_PERIODS = 32;
  // 8192 frames, about 171 ms of slack for the writer.
  constexpr snd_pcm_uframes_t DEEP_BUFFER = PERIOD * DEEP_PERIODS;
  ASSERT_EQ(configure(pcm(), SND_PCM_FORMAT_FLOAT_LE, 2, DEEP_PERIODS), 0);
  // Half a second, 24000 frames. With the buffer above, the write has to wait for 24000 - 8192 =
  // 15808 frames to play, about 0.33 s.
  constexpr snd_pcm_uframes_t FRAMES = RATE / 2;
  const std::vector<float> silence(2 * FRAMES);

  const double t0 = now();
  // CPU time of the whole process, set against the elapsed time below: a writer that polls without
  // sleeping would use nearly as much of one as of the other.
  const double cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
  ASSERT_EQ(snd_pcm_writei(pcm(), silence.data(), FRAMES), static_cast<snd_pcm_sframes_t>(FRAMES));
  const double t1 = now();
  const double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
  // The write returns once all but one buffer has been played.
  EXPECT_GE(t1 - t0, static_cast<double>(FRAMES - DEEP_BUFFER) / RATE);
  EXPECT_LT(cpu, 0.25 * (t1 - t0)) << "the writer spins instead of sleeping";

  const std::vector<PlaylogLine> log = read_playlog(path("play.log"));
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.front().frame, 0u);
  // The play time of frame 0 is the origin for the remaining checks. That it falls between t0 and
  // t1 also shows that the playlog uses the same clock as now().
  const double start = static_cast<double>(log.front().ns) * 1e-9;
  EXPECT_GE(start, t0);
  EXPECT_LE(start, t1);
  for (std::size_t i = 1; i < log.size(); ++i) {
    ASSERT_GT(log[i].frame, log[i - 1].frame);
    ASSERT_LT(log[i].frame, FRAMES);
    const double gap = static_cast<double>(log[i].ns - log[i - 1].ns) * 1e-9;
    // Entries 256 frames apart, for example, must be 5.333 ms apart to within a microsecond, so
    // the logged times follow from the frame count and not from when the writer happened to wake.
    EXPECT_NEAR(gap, static_cast<double>(log[i].frame - log[i - 1].frame) / RATE, 1e-6);
  }

  // The delay is taken at an unknown moment between the two clock readings, so the frames played
  // by then must lie between what each reading implies, give or take one frame for rounding.
  const double before = now();
  snd_pcm_sframes_t delay = 0;
  ASSERT_EQ(snd_pcm_delay(pcm(), &delay), 0);
  const double after = now();
  ASSERT_GE(delay, 0);
  ASSERT_LE(delay, static_cast<snd_pcm_sframes_t>(DEEP_BUFFER));
  const double played = static_cast<double>(FRAMES - static_cast<snd_pcm_uframes_t>(delay));
  EXPECT_GE(played, (before - start) * RATE - 1);
  EXPECT_LE(played, (after - start) * RATE + 1);

  ASSERT_EQ(snd_pcm_drain(pcm()), 0);
  // Drain may not return before the last frame has been played, half a second after the first.
  EXPECT_GE(now(), start + static_cast<double>(FRAMES) / RATE);
  EXPECT_EQ(snd_pcm_state(pcm()), SND_PCM_STATE_SETUP);
}

TEST_F(FakedevTest, NonblockingWriteStopsAtAFullBuffer) {
  ASSERT_EQ(open(stereo_float(false), SND_PCM_NONBLOCK), 0);
  ASSERT_EQ(configure(pcm(), SND_PCM_FORMAT_FLOAT_LE, 2), 0);
  const std::vector<float> silence(2 * 2 * BUFFER);
  // Two buffers are offered and one is taken: a short count, not an error. Only the next write,
  // which finds no room at all, gets -EAGAIN.
  ASSERT_EQ(snd_pcm_writei(pcm(), silence.data(), 2 * BUFFER), static_cast<snd_pcm_sframes_t>(BUFFER));
  EXPECT_EQ(snd_pcm_writei(pcm(), silence.data(), PERIOD), -EAGAIN);
  // A period leaves in about 5.3 ms, so the one-second timeout is reached only if the device never
  // signals room.
  EXPECT_EQ(snd_pcm_wait(pcm(), 1000), 1);
  EXPECT_GE(snd_pcm_writei(pcm(), silence.data(), PERIOD), static_cast<snd_pcm_sframes_t>(PERIOD));
  EXPECT_EQ(snd_pcm_drop(pcm()), 0);
}

// Fills the buffer, sleeps past its end, and checks that only the device that follows the clock
// has run dry.
TEST_F(FakedevTest, StallUnderrunsOnlyAtRealtimePace) {
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast" : "realtime");
    ASSERT_EQ(open(stereo_float(fast)), 0);
    ASSERT_EQ(configure(pcm(), SND_PCM_FORMAT_FLOAT_LE, 2), 0);
    const std::vector<float> silence(2 * BUFFER);
    ASSERT_EQ(snd_pcm_writei(pcm(), silence.data(), BUFFER), static_cast<snd_pcm_sframes_t>(BUFFER));
    // Twice the buffer's duration.
    usleep(static_cast<useconds_t>(2e6 * BUFFER / RATE));
    if (fast) {
      EXPECT_EQ(snd_pcm_writei(pcm(), silence.data(), PERIOD), static_cast<snd_pcm_sframes_t>(PERIOD));
      continue;
    }
    // This call makes the stream notice that it ran dry; the state and the next write then report
    // the same underrun until snd_pcm_recover prepares the stream again.
    EXPECT_EQ(snd_pcm_avail_update(pcm()), -EPIPE);
    EXPECT_EQ(snd_pcm_state(pcm()), SND_PCM_STATE_XRUN);
    EXPECT_EQ(snd_pcm_writei(pcm(), silence.data(), PERIOD), -EPIPE);
    ASSERT_EQ(snd_pcm_recover(pcm(), -EPIPE, 1), 0);
    EXPECT_EQ(snd_pcm_writei(pcm(), silence.data(), PERIOD), static_cast<snd_pcm_sframes_t>(PERIOD));
  }
}

TEST_F(FakedevTest, VanishedDeviceFailsForGood) {
  constexpr std::uint64_t VANISH = 2000;
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast" : "realtime");
    ASSERT_EQ(open(stereo_float(fast) + " vanish_after_frames " + std::to_string(VANISH)), 0);
    ASSERT_EQ(configure(pcm(), SND_PCM_FORMAT_FLOAT_LE, 2), 0);
    const std::vector<float> silence(2 * PERIOD);
    std::uint64_t accepted = 0;
    EXPECT_EQ(write_until_refused(silence, accepted), -ENODEV);
    EXPECT_GE(accepted, VANISH);
    // Frames are accepted ahead of being played, so up to a full buffer may be queued when the
    // device vanishes, plus one period for the write in progress: at most 2000 + 1024 + 256 =
    // 3280.
    EXPECT_LE(accepted, VANISH + BUFFER + PERIOD);
    EXPECT_EQ(snd_pcm_state(pcm()), SND_PCM_STATE_DISCONNECTED);
    // snd_pcm_recover handles interruptions, underruns and suspends; it hands any other error
    // back, here -ENODEV.
    EXPECT_LT(snd_pcm_recover(pcm(), -ENODEV, 1), 0);
    EXPECT_EQ(snd_pcm_prepare(pcm()), -ENODEV);
    EXPECT_EQ(snd_pcm_writei(pcm(), silence.data(), PERIOD), -ENODEV);
    snd_pcm_sframes_t delay = 0;
    EXPECT_EQ(snd_pcm_delay(pcm(), &delay), -ENODEV);
    // release() gives up ownership so that the result of the close can be checked without the
    // smart pointer closing the handle a second time.
    EXPECT_EQ(snd_pcm_close(pcm_.release()), 0);
  }
}

// A jammed device takes frames up to the jam and then none: every write
// underruns, and a recovery that succeeds changes nothing.
TEST_F(FakedevTest, JammedDeviceUnderrunsOnEveryWriteAfterRecovery) {
  constexpr std::uint64_t JAM = 2000;
  ASSERT_EQ(open(stereo_float(true) + " jam_after_frames " + std::to_string(JAM)), 0);
  ASSERT_EQ(configure(pcm(), SND_PCM_FORMAT_FLOAT_LE, 2), 0);
  const std::vector<float> silence(2 * PERIOD);
  std::uint64_t accepted = 0;
  EXPECT_EQ(write_until_refused(silence, accepted), -EPIPE);
  EXPECT_GE(accepted, JAM);
  // The jam falls inside the eighth period (7 * 256 = 1792, 8 * 256 = 2048), so the bounds allow
  // for that write being taken in part or whole.
  EXPECT_LE(accepted, JAM + PERIOD);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(snd_pcm_recover(pcm(), -EPIPE, 1), 0);
    EXPECT_EQ(snd_pcm_writei(pcm(), silence.data(), PERIOD), -EPIPE);
  }
}

// A drop discards what is queued; the file keeps only what was played, and
// what comes after the next prepare follows it directly.
TEST_F(FakedevTest, DropCutsTheUnplayedFramesFromTheFile) {
  ASSERT_EQ(open(stereo_s16_to_file(false)), 0);
  ASSERT_EQ(configure(pcm(), SND_PCM_FORMAT_S16_LE, 2), 0);
  std::vector<std::int16_t> old_tone(2 * BUFFER, 1000);
  ASSERT_EQ(snd_pcm_writei(pcm(), old_tone.data(), BUFFER), static_cast<snd_pcm_sframes_t>(BUFFER));
  // The stream has to be running already, or the sleep below would play nothing and leave no old
  // frames to find in the file.
  ASSERT_EQ(snd_pcm_state(pcm()), SND_PCM_STATE_RUNNING);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(snd_pcm_drop(pcm()), 0);
  // Drop leaves the stream stopped, and it takes no frames until it is prepared again.
  ASSERT_EQ(snd_pcm_prepare(pcm()), 0);
  std::vector<std::int16_t> new_tone(2 * 100, -7);
  ASSERT_EQ(snd_pcm_writei(pcm(), new_tone.data(), 100), 100);
  ASSERT_EQ(snd_pcm_drain(pcm()), 0);
  pcm_.reset();

  const std::vector<char> bytes =
      tonmira::testing::read_raw_samples<char>(path("out.raw")).value_or(std::vector<char>{});
  const std::size_t frames = bytes.size() / (2 * sizeof(std::int16_t));
  std::vector<std::int16_t> got(bytes.size() / sizeof(std::int16_t));
  std::memcpy(got.data(), bytes.data(), got.size() * sizeof(std::int16_t));
  // 5 ms are 240 frames; half of that, 120, is required besides the 100 new ones, so at least 220.
  EXPECT_GE(frames, 100u + RATE * 5 / 1000 / 2) << "less than the 5 ms played before the drop";
  // Fewer than 768 of the 1024 old frames may remain. A file that kept the dropped ones would hold
  // all 1124.
  EXPECT_LT(frames, 100u + BUFFER - PERIOD) << "the dropped frames are still in the file";
  // The new tone is the last 200 samples, so everything before this index must be old tone, with
  // no gap or leftover between the two.
  const std::size_t first_new = got.size() - new_tone.size();
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i], i < first_new ? 1000 : -7) << "sample " << i;
  }
}

TEST_F(FakedevTest, DropWakesAWriterBlockedInAnotherThread) {
  ASSERT_EQ(open(stereo_float(false)), 0);
  ASSERT_EQ(configure(pcm(), SND_PCM_FORMAT_FLOAT_LE, 2), 0);
  // Ten seconds of sound against a buffer of 21 ms, so the writer is still blocked when the drop
  // comes 50 ms later.
  const std::vector<float> silence(2 * RATE * 10);
  snd_pcm_sframes_t result = 0;
  std::thread writer([&] { result = snd_pcm_writei(pcm(), silence.data(), RATE * 10); });
  usleep(50'000);
  EXPECT_EQ(snd_pcm_drop(pcm()), 0);
  // The join comes before result is read, which is what makes the unsynchronised variable usable
  // from this thread. If the drop failed to wake the writer, the join would wait for the full ten
  // seconds of playback.
  writer.join();
  // Either the frames it got in before the drop, or the stopped stream's error.
  EXPECT_TRUE(result == -EBADFD || (result > 0 && result < static_cast<snd_pcm_sframes_t>(RATE * 10)))
      << result;
}

}  // namespace
