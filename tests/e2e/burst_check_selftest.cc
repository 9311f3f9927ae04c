// The one-burst checker against recordings made from the generator itself:
// the burst whole between silences passes; a changed frame, sound after the
// burst, channels that disagree, or silence written as the wrong value fail.
// The checker finds the burst by its first sound, which in the integer
// types can come frames after the burst's start, where the fade-in still
// rounds to silence; the app tests record F32, so the integer types are
// held only to their silence.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/sample_types.h"
#include "support/checker_run.h"
#include "support/raw_samples.h"
#include "support/temp_dir.h"
#include "tone/tone_stream.h"

namespace {

namespace fs = std::filesystem;
using tonmira::testing::generator_burst;

constexpr std::uint32_t RATE = 8000;
constexpr int HZ = 1000;
constexpr int DB = 10;

enum class Fault { none, changed_frame, sound_after, channels_differ, zero_silence };

// Two channels: silence, the burst, silence; then the fault.
template <class T>
std::vector<T> recording(T (*convert)(float), Fault fault) {
  const T silence = fault == Fault::zero_silence ? T{0} : tonmira::audio::SILENCE<T>;
  std::vector<T> mono(500, silence);
  for (float v : generator_burst(RATE, HZ, DB)) mono.push_back(convert(v));
  mono.insert(mono.end(), 700, silence);
  if (fault == Fault::changed_frame) mono[500 + 1234] = convert(0.9f);
  if (fault == Fault::sound_after) mono[mono.size() - 3] = convert(0.5f);
  std::vector<T> out;
  for (T v : mono) out.insert(out.end(), {v, v});
  if (fault == Fault::channels_differ) out[2 * 600 + 1] = convert(-0.5f);
  return out;
}

float as_f32(float s) { return s; }

struct Case {
  Fault fault;
  bool passes;
  const char* says;
};

template <class T>
void expect_verdicts(const char* format, T (*convert)(float), const std::vector<Case>& cases) {
  const tonmira::testing::TempDir dir("burst_check_selftest");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(format) + ", fault " + std::to_string(static_cast<int>(c.fault)));
    const fs::path file = dir / "device.raw";
    ASSERT_TRUE(tonmira::testing::write_raw_samples(file.string(), recording(convert, c.fault)));
    const auto o = tonmira::testing::run_checker(std::string(BURST_CHECK) + " " + file.string() +
                                                 " " + format + " 2 8000 1000 10");
    EXPECT_EQ(o.status == 0, c.passes) << o.output;
    EXPECT_NE(o.output.find(c.says), std::string::npos) << o.output;
  }
}

TEST(BurstCheck, TheWholeBurstPassesAndEachFaultFails) {
  expect_verdicts<float>(
      "F32", &as_f32,
      {{Fault::none, true, "OK: burst of 24000 frames at frame 500, 700 silent frames after"},
       {Fault::changed_frame, false, "FAIL: burst frame 1234 differs from the generator"},
       {Fault::sound_after, false, "after the burst is not silent"},
       {Fault::channels_differ, false, "FAIL: channels of frame 600 differ"}});
  // Unsigned silence lies mid-range: a recording whose silence is 0 is loud.
  expect_verdicts<std::uint16_t>("U16", &tonmira::audio::from_float<std::uint16_t>,
                                 {{Fault::zero_silence, false, "FAIL: sound in the very first frame"}});
}

}  // namespace
