// The sink checker against recordings made from the generator itself, with
// the faults of a loaded machine put in by hand: a recorder that lost a
// whole cycle in a silence and runs a cycle early from then on, a block lost
// by one recorder only, and a block lost by both. Only the last is the
// program's, and only it may fail. Each verdict is checked in the line a
// person reads and in the JSON line that programs read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/checker_run.h"
#include "support/raw_samples.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tonmira::testing::Mono;

constexpr std::uint32_t RATE = 48000;
constexpr std::size_t CYCLE = 2048;  // one graph cycle of the sound server

Mono zeros(double seconds) { return Mono(static_cast<std::size_t>(seconds * RATE), 0.0f); }

Mono burst(int hz, int db) { return tonmira::testing::generator_burst(RATE, hz, db); }

// 0.5 s of silence, 1000 Hz at -39 dB, 0.7 s, 1000 Hz at -40 dB, 0.7 s.
Mono monitor() {
  Mono x = zeros(0.5);
  for (const Mono& part : {burst(1000, 39), zeros(0.7), burst(1000, 40), zeros(0.7)})
    x.insert(x.end(), part.begin(), part.end());
  return x;
}

// The second burst starts here in monitor().
std::size_t second_burst() { return static_cast<std::size_t>((0.5 + 3.0 + 0.7) * RATE); }

// What a recorder that lost a cycle in the first silence holds: the rest a
// cycle early, and as long as the other.
Mono slipped(Mono x) {
  const auto at = static_cast<std::size_t>(3.8 * RATE);
  x.erase(x.begin() + at, x.begin() + at + CYCLE);
  x.insert(x.end(), CYCLE, 0.0f);
  return x;
}

void lose_block(Mono& x, std::size_t at) { std::fill_n(x.begin() + at, CYCLE, 0.0f); }

struct Checked {
  tonmira::testing::CheckerOutcome outcome;
  std::vector<std::string> json;  // the verdict file's lines
};

Checked run(const tonmira::testing::TempDir& dir, const std::string& files) {
  const fs::path verdicts = dir / "verdicts.jsonl";
  Checked c;
  c.outcome =
      tonmira::testing::run_checker(std::string(SINK_CHECK) + " --verdicts '" + verdicts.string() +
                                    "' " + files + " 48000 2 1000:39 1000:40");
  std::ifstream in(verdicts);
  for (std::string line; std::getline(in, line);) c.json.push_back(line);
  return c;
}

bool has_line_starting(const std::vector<std::string>& lines, const std::string& start) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

Checked check(const Mono& a, const Mono& b) {
  const tonmira::testing::TempDir dir("sink_check_selftest");
  // Both channels alike, as a recorder of the monitor writes them.
  auto write = [&](const Mono& x, const char* name) {
    Mono stereo;
    stereo.reserve(2 * x.size());
    for (float v : x) stereo.insert(stereo.end(), {v, v});
    const std::string path = (dir / name).string();
    tonmira::testing::write_raw_samples(path, stereo);
    return path;
  };
  return run(dir, write(a, "a.raw") + "," + write(b, "b.raw"));
}

TEST(SinkCheck, RecorderFaultsAreFilledInAndTheProgramsAreNot) {
  const Mono clean = monitor();
  const std::size_t inside = second_burst() + RATE;  // 1 s into the second burst
  struct Case {
    const char* name;
    Mono a, b;
    bool passes;
    const char* says;
    const char* json;  // the start of one of its JSON lines
  };
  Mono a_lost = clean;
  lose_block(a_lost, inside);
  Mono both_a = clean;
  lose_block(both_a, inside);
  Mono both_b = slipped(clean);
  lose_block(both_b, inside - CYCLE);
  const Case cases[] = {
      {"the same", clean, clean, true, "recorders: 0 frames",
       R"({"kind":"recorders","filled_frames":0})"},
      {"the second slipped a cycle in a silence", clean, slipped(clean), true,
       "one slipped by -2048 frames", R"({"kind":"recorder_slip","frames":-2048,)"},
      {"the first lost a block the slipped second has", a_lost, slipped(clean), true,
       "recorders: 2048 frames that one of them lost",
       R"({"kind":"recorders","filled_frames":2048})"},
      {"both lost the same block", both_a, both_b, false, "FAIL: a gap of 2048 zero frames",
       R"({"kind":"gap","verdict":"fail","frames":2048,)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [o, json] = check(c.a, c.b);
    EXPECT_EQ(o.status == 0, c.passes) << o.output;
    EXPECT_NE(o.output.find(c.says), std::string::npos) << o.output;
    EXPECT_TRUE(has_line_starting(json, c.json)) << joined(json);
    EXPECT_TRUE(has_line_starting(json, R"({"kind":"burst","n":2,"hz":1000,"db":40,)"))
        << joined(json);
    ASSERT_FALSE(json.empty());
    EXPECT_EQ(json.back(), c.passes ? R"({"kind":"result","verdict":"ok"})"
                                    : R"({"kind":"result","verdict":"fail"})");
  }
}

// What cannot be checked is a verdict too, in a line that stays JSON
// whatever the file's name holds or whichever figure is missing.
TEST(SinkCheck, ChecksThatCannotBeMadeFailInJson) {
  const tonmira::testing::TempDir dir("sink_check_selftest");
  const std::string odd = (dir / "no\"such\\file").string();
  const auto missing = run(dir, "'" + odd + "'");
  EXPECT_NE(missing.outcome.status, 0) << missing.outcome.output;
  const std::string escaped = (dir / R"(no\"such\\file)").string();
  EXPECT_TRUE(has_line_starting(
      missing.json, R"({"kind":"unreadable","verdict":"fail","file":")" + escaped + "\"}"))
      << joined(missing.json);

  const Mono silence = zeros(1.0);
  const auto quiet = check(silence, silence);
  EXPECT_NE(quiet.outcome.status, 0) << quiet.outcome.output;
  EXPECT_TRUE(has_line_starting(
      quiet.json, R"({"kind":"unaligned","verdict":"fail","why":"no sound","at_s":null})"))
      << joined(quiet.json);
  ASSERT_FALSE(quiet.json.empty());
  EXPECT_EQ(quiet.json.back(), R"({"kind":"result","verdict":"fail"})");
}

}  // namespace
