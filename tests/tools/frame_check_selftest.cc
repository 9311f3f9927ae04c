// The frame checker against recordings made from the generator itself, in
// each sample type: a burst whole between silences passes, and so does a
// fast drag whose restarts cut bursts early, down to their first frames; a
// changed frame, sound after the burst, channels that disagree, silence
// written as the wrong value, a burst that runs past the end, the cut
// burst's unplayed samples after the cut, and a lead cut short or too long,
// fail.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "audio/sample_types.h"
#include "support/checker_run.h"
#include "support/raw_samples.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tonmira::audio::from_float;
using tonmira::testing::generator_burst;
using tonmira::testing::Mono;

constexpr std::size_t LEAD = 3840;

void append(Mono& x, const Mono& part) { x.insert(x.end(), part.begin(), part.end()); }
void silence(Mono& x, std::size_t frames) { x.insert(x.end(), frames, 0.0f); }

enum class Fault { none, changed_frame, sound_after, channels_differ, zero_silence, truncated };

// Two channels at 8000 Hz: 500 frames of silence, one burst of 1000 Hz at
// -10 dB, 700 of silence; then the fault.
template <class T>
std::vector<T> one_burst(Fault fault) {
  const T quiet = fault == Fault::zero_silence ? T{0} : tonmira::audio::SILENCE<T>;
  std::vector<T> mono(500, quiet);
  for (float v : generator_burst(8000, 1000, 10)) mono.push_back(from_float<T>(v));
  mono.insert(mono.end(), 700, quiet);
  if (fault == Fault::changed_frame) mono[500 + 12000] = from_float<T>(0.9f);
  if (fault == Fault::sound_after) mono[mono.size() - 3] = from_float<T>(0.5f);
  if (fault == Fault::truncated) mono.resize(mono.size() - 800);
  std::vector<T> out;
  for (T v : mono) out.insert(out.end(), {v, v});
  if (fault == Fault::channels_differ) out[2 * 600 + 1] = from_float<T>(-0.5f);
  return out;
}

// A drag on the 1000 Hz slider at 192000 Hz, mono: -43 dB cut after 900
// frames, -47 dB cut after `cut` frames, each followed by `lead` frames of
// silence, then -52 dB whole. `after_cut` goes between the second cut and
// its lead.
Mono drag(std::size_t cut, const Mono& after_cut = {}, std::size_t lead = LEAD) {
  Mono x(5000, 0.0f);
  append(x, generator_burst(192000, 1000, 43, 900));
  silence(x, LEAD);
  append(x, generator_burst(192000, 1000, 47, cut));
  append(x, after_cut);
  silence(x, lead);
  append(x, generator_burst(192000, 1000, 52));
  silence(x, 10000);
  return x;
}

// A slider click cuts -40 dB after 5000 frames; after `lead` frames of
// silence -52 dB runs whole.
Mono click(std::size_t lead) {
  Mono x(5000, 0.0f);
  append(x, generator_burst(192000, 1000, 40, 5000));
  silence(x, lead);
  append(x, generator_burst(192000, 1000, 52));
  silence(x, 100);
  return x;
}

struct Case {
  const char* name;
  std::function<bool(const std::string&)> write;  // the recording, into a file
  std::string arguments;                           // the checker's, after FILE
  bool passes;
  const char* says;
};

template <class T>
std::function<bool(const std::string&)> samples(std::vector<T> recording) {
  return [recording](const std::string& path) {
    return tonmira::testing::write_raw_samples(path, recording);
  };
}

const char* const ONE = " 2 8000 0 0 1000:10";
const char* const DRAG = "F32 1 192000 0 3840 1000:drag 1000:52";

TEST(FrameCheck, TheGeneratorsBurstsPassAndEachFaultFails) {
  const Mono unplayed = [] {  // what the -43 dB burst would have played after its cut
    const Mono b = generator_burst(192000, 1000, 43, 920);
    return Mono(b.begin() + 900, b.end());
  }();
  const std::string f32 = std::string("F32") + ONE;
  const std::string i16 = std::string("I16") + ONE;
  const std::string u16 = std::string("U16") + ONE;
  const Case cases[] = {
      {"F32 whole", samples(one_burst<float>(Fault::none)), f32, true,
       "OK: 1 bursts, 700 silent frames after the last"},
      {"F32 at its first frame", samples(one_burst<float>(Fault::none)), f32, true,
       "1000 Hz -10 dB at frame 500 (0.0625 s), all 24000 frames equal the generator"},
      // The integer types start with more silent frames than F32, where the
      // fade-in still rounds to nothing.
      {"I16 whole", samples(one_burst<std::int16_t>(Fault::none)), i16, true, "at frame 500"},
      {"U16 whole", samples(one_burst<std::uint16_t>(Fault::none)), u16, true, "at frame 500"},
      {"F32 changed frame", samples(one_burst<float>(Fault::changed_frame)), f32, false,
       "FAIL: frame 12000 of 1000 Hz -10 dB differs from the generator"},
      {"I16 changed frame", samples(one_burst<std::int16_t>(Fault::changed_frame)), i16, false,
       "FAIL: frame 12000 of 1000 Hz -10 dB differs"},
      {"U16 sound after", samples(one_burst<std::uint16_t>(Fault::sound_after)), u16, false,
       "FAIL: sound after the last burst"},
      {"F32 channels differ", samples(one_burst<float>(Fault::channels_differ)), f32, false,
       "FAIL: the channels of a frame differ (frame 600"},
      // Unsigned silence lies mid-range: a recording whose silence is 0 is loud.
      {"U16 silence as 0", samples(one_burst<std::uint16_t>(Fault::zero_silence)), u16, false,
       "FAIL: sound without silence before it"},
      {"F32 truncated", samples(one_burst<float>(Fault::truncated)), f32, false,
       "runs past the end of the file"},
      {"F32 read as I16", samples(one_burst<float>(Fault::none)), i16, false, "FAIL"},
      {"drag cut after 200 frames", samples(drag(200)), DRAG, true, "-47 dB (drag) at frame"},
      {"drag cut after 10 frames", samples(drag(10)), DRAG, true, "cut after 10 frames"},
      {"drag cut after 2 frames", samples(drag(2)), DRAG, true, "cut after 2 frames"},
      {"the cut burst's samples after a cut", samples(drag(10, unplayed)), DRAG, false,
       "FAIL: no burst of the generator on 1000 Hz starts here"},
      {"a lead in a drag cut short", samples(drag(200, {}, LEAD - 100)), DRAG, false,
       "FAIL: no lead of 3840"},
      {"a lead in a drag cut by a restart", samples(drag(200, {}, LEAD + 300)), DRAG, true,
       "and 300 frames of a lead that a restart cut"},
      {"a click's cut", samples(click(LEAD)), "F32 1 192000 0 3840 1000:40:cut 1000:52", true,
       "5000 frames equal the generator, then cut"},
      // Outside a drag nothing restarts during the lead.
      {"a click's lead one frame too long", samples(click(LEAD + 1)),
       "F32 1 192000 0 3840 1000:40:cut 1000:52", false, "FAIL: no lead of 3840"},
      {"a skipped start", samples(one_burst<float>(Fault::none)), "F32 2 8000 501 0 1000:10", false,
       "FAIL: sound without silence before it (frame 501"},
      {"an unknown format", samples(one_burst<float>(Fault::none)), std::string("F64") + ONE, false,
       "unknown sample format F64"},
      {"a cut without a lead", samples(click(LEAD)), "F32 1 192000 0 0 1000:40:cut 1000:52", false,
       "needs LEAD_FRAMES"},
  };
  const tonmira::testing::TempDir dir("frame_check_selftest");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "device.raw";
    ASSERT_TRUE(c.write(file.string()));
    const auto o = tonmira::testing::run_checker(std::string(FRAME_CHECK) + " " + file.string() +
                                                 " " + c.arguments + " 2>&1");
    EXPECT_EQ(o.status == 0, c.passes) << o.output;
    EXPECT_NE(o.output.find(c.says), std::string::npos) << o.output;
  }
}

}  // namespace
