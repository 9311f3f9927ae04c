// The device checker against recordings made from the generator itself: a
// fast drag whose restarts cut bursts early, down to their first frames,
// passes; the cut burst's unplayed samples after the cut, or a lead cut
// short, fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/checker_run.h"
#include "support/raw_samples.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tonmira::testing::generator_burst;
using tonmira::testing::Mono;

constexpr std::uint32_t RATE = 192000;
constexpr std::size_t LEAD = 3840;

void append(Mono& x, const Mono& part) { x.insert(x.end(), part.begin(), part.end()); }
void silence(Mono& x, std::size_t frames) { x.insert(x.end(), frames, 0.0f); }

// A drag on the 1000 Hz slider: -43 dB cut after 900 frames, -47 dB cut
// after `cut` frames, each followed by `lead` frames of silence, then
// -52 dB whole. `after_cut` goes between the second cut and its lead.
Mono drag(std::size_t cut, const Mono& after_cut = {}, std::size_t lead = LEAD) {
  Mono x(5000, 0.0f);
  append(x, generator_burst(RATE, 1000, 43, 900));
  silence(x, LEAD);
  append(x, generator_burst(RATE, 1000, 47, cut));
  append(x, after_cut);
  silence(x, lead);
  append(x, generator_burst(RATE, 1000, 52));
  silence(x, 10000);
  return x;
}

TEST(ExactCheck, BurstsCutEarlyInADragPassAndOldSamplesDoNot) {
  // What the -43 dB burst would have played after its cut.
  const Mono unplayed = [] {
    const Mono b = generator_burst(RATE, 1000, 43, 920);
    return Mono(b.begin() + 900, b.end());
  }();
  const struct {
    const char* name;
    Mono recording;
    bool passes;
    const char* says;
  } cases[] = {
      {"cut after 200 frames", drag(200), true, "-47 dB (drag) at frame"},
      {"cut after 10 frames", drag(10), true, "cut after 10 frames"},
      {"cut after 2 frames", drag(2), true, "cut after 2 frames"},
      {"the cut burst's samples after a cut", drag(10, unplayed), false,
       "FAIL: no burst of the generator on 1000 Hz starts here"},
      {"a lead cut short", drag(200, {}, LEAD - 100), false, "FAIL: no lead of 3840"},
  };
  const tonmira::testing::TempDir dir("exact_check_selftest");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "device.raw";
    ASSERT_TRUE(tonmira::testing::write_raw_samples(file.string(), c.recording));
    const auto o = tonmira::testing::run_checker(std::string(EXACT_CHECK) + " " + file.string() +
                                                 " 1 192000 0 3840 1000:drag 1000:52");
    EXPECT_EQ(o.status == 0, c.passes) << o.output;
    EXPECT_NE(o.output.find(c.says), std::string::npos) << o.output;
  }
}

}  // namespace
