/*
 * Runs the choice of an output configuration against a fake device whose sample-rate ranges are
 * set by hand, and checks both the configuration picked and the exact text printed on the way. The
 * tests fill a FakeDevice and pass it to run_selection, which catches the report in memory and
 * hands it back beside the result. Two parameterized suites cover choices that succeed, one by a
 * table of ranges and one by walking the preferred rates. The plain tests at the end cover
 * failures, which must print nothing, and a device without a readable name.
 */
#include "tone/output_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/fake_device.h"
#include "support/selection_expectations.h"

namespace tonmira::tone {
namespace {

using audio::SampleFormat;
using testing::FakeDevice;
using testing::range;

struct Run {
  Result<OutputChoice> choice;
  std::string report;
};

// The report goes to a memory stream in place of a real file, so that a test can compare it as a
// string, and an empty one shows that nothing was printed.
Run run_selection(const FakeDevice& device) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  auto choice = choose_output_config(device, out);
  // text and size are only sure to be up to date after a flush or a close, so the stream is closed
  // before the string is built from them. The buffer came from malloc and outlives the stream,
  // hence the free once it has been copied.
  std::fclose(out);
  std::string report(text, size);
  std::free(text);
  return {std::move(choice), std::move(report)};
}

const std::string NO_RATE_ERROR = testing::no_preferred_rate_error();

// One device and the outcome expected of it. The ranges stand in the order the device reports
// them, which matters because it sets the order of the candidate lines and breaks ties.
struct SelectionCase {
  const char* what;
  std::vector<audio::SupportedRange> ranges;
  std::uint32_t rate;
  std::uint16_t channels;
  SampleFormat format;
  const char* candidate_lines;  // the lines between the heading and the selection
};

class Selection : public ::testing::TestWithParam<SelectionCase> {};

// The report is compared whole, so a repeated, missing or reordered candidate line fails even when
// the right configuration is picked.
TEST_P(Selection, ReportsCandidatesOnceAndPicksByRateFormatChannels) {
  const auto& c = GetParam();
  FakeDevice device;
  device.ranges = c.ranges;
  auto run = run_selection(device);
  ASSERT_TRUE(run.choice.ok()) << run.choice.error().message;
  EXPECT_EQ(run.choice->sample_rate, c.rate);
  EXPECT_EQ(run.choice->channels, c.channels);
  EXPECT_EQ(run.choice->sample_format, c.format);
  // The buffer is 256 frames in each case, whatever the rate, channels or format.
  EXPECT_EQ(run.choice->buffer_frames, 256u);
  const std::string selected = "Selected output config: " + std::to_string(c.rate) + " Hz | " +
                               std::to_string(c.channels) + " ch | " +
                               std::string(audio::format_name(c.format)) + "\n";
  EXPECT_EQ(run.report, std::string("Default output device: Fake Output\n"
                                    "Enumerated supported preferred sample rates:\n") +
                            c.candidate_lines + selected);
}

// In the overlapping case, 44100 to 96000 yields 96000, 88200, 48000 and 44100; the second range
// then adds only 192000 and 176400, since its other three triples are already listed. 192000 wins
// though it is printed fifth: the lines keep discovery order, not rank. The tests are named by
// index because the descriptions hold spaces, which GoogleTest does not accept in a name.
INSTANTIATE_TEST_SUITE_P(
    Ranges, Selection,
    ::testing::Values(
        SelectionCase{"single exact range",
                      {range(2, 48000, 48000, SampleFormat::F32)},
                      48000, 2, SampleFormat::F32,
                      "  48000 Hz | 2 ch | F32\n"},
        SelectionCase{"inclusive bounds at 44100",
                      {range(1, 44100, 44100, SampleFormat::I16)},
                      44100, 1, SampleFormat::I16,
                      "  44100 Hz | 1 ch | I16\n"},
        SelectionCase{"overlapping ranges print each triple once, in discovery order",
                      {range(2, 44100, 96000, SampleFormat::F32),
                       range(2, 48000, 192000, SampleFormat::F32)},
                      192000, 2, SampleFormat::F32,
                      "  96000 Hz | 2 ch | F32\n  88200 Hz | 2 ch | F32\n"
                      "  48000 Hz | 2 ch | F32\n  44100 Hz | 2 ch | F32\n"
                      "  192000 Hz | 2 ch | F32\n  176400 Hz | 2 ch | F32\n"},
        SelectionCase{"rate outranks format",
                      {range(2, 48000, 48000, SampleFormat::F32),
                       range(2, 192000, 192000, SampleFormat::I32)},
                      192000, 2, SampleFormat::I32,
                      "  48000 Hz | 2 ch | F32\n  192000 Hz | 2 ch | I32\n"},
        SelectionCase{"format outranks channels",
                      {range(2, 48000, 48000, SampleFormat::I16),
                       range(6, 48000, 48000, SampleFormat::F32)},
                      48000, 6, SampleFormat::F32,
                      "  48000 Hz | 2 ch | I16\n  48000 Hz | 6 ch | F32\n"},
        SelectionCase{"U16 after I16, before the rest",
                      {range(1, 48000, 48000, SampleFormat::I32),
                       range(1, 48000, 48000, SampleFormat::U16)},
                      48000, 1, SampleFormat::U16,
                      "  48000 Hz | 1 ch | I32\n  48000 Hz | 1 ch | U16\n"},
        SelectionCase{"fewer channels at equal rate and format",
                      {range(8, 96000, 96000, SampleFormat::F32),
                       range(2, 96000, 96000, SampleFormat::F32)},
                      96000, 2, SampleFormat::F32,
                      "  96000 Hz | 8 ch | F32\n  96000 Hz | 2 ch | F32\n"},
        SelectionCase{"other formats tie: discovery order decides",
                      {range(2, 48000, 48000, SampleFormat::I32),
                       range(2, 48000, 48000, SampleFormat::F64)},
                      48000, 2, SampleFormat::I32,
                      "  48000 Hz | 2 ch | I32\n  48000 Hz | 2 ch | F64\n"},
        SelectionCase{"zero channels contribute nothing",
                      {range(0, 192000, 192000, SampleFormat::F32),
                       range(1, 44100, 44100, SampleFormat::F32)},
                      44100, 1, SampleFormat::F32,
                      "  44100 Hz | 1 ch | F32\n"},
        SelectionCase{"duplicate triples stay candidates; stable order keeps the first",
                      {range(2, 48000, 48000, SampleFormat::DsdU8),
                       range(2, 48000, 48000, SampleFormat::U8),
                       range(2, 48000, 48000, SampleFormat::DsdU8)},
                      48000, 2, SampleFormat::DsdU8,
                      "  48000 Hz | 2 ch | DsdU8\n  48000 Hz | 2 ch | U8\n"}),
    [](const auto& param) { return "case" + std::to_string(param.index); });

// Each preferred rate, offered in a format and channel count that rank
// below those of every rate after it, is chosen over all of them; the
// report lists them in the device's order.
class RatePreference : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(RatePreference, EachRateOutranksEveryLaterOne) {
  const std::uint32_t rate = GetParam();
  FakeDevice device;
  device.ranges = {range(2, rate, rate, SampleFormat::I16)};
  std::string lines = "  " + std::to_string(rate) + " Hz | 2 ch | I16\n";
  // The parameter is taken from this same list, so the search finds it and the first ++later is
  // valid. For the last rate the loop adds nothing, and one candidate remains.
  const auto* later = std::find(PREFERRED_SAMPLE_RATES.begin(), PREFERRED_SAMPLE_RATES.end(), rate);
  for (++later; later != PREFERRED_SAMPLE_RATES.end(); ++later) {
    // F32 beats I16 and one channel beats two, so the rate alone can make the first range win.
    device.ranges.push_back(range(1, *later, *later, SampleFormat::F32));
    lines += "  " + std::to_string(*later) + " Hz | 1 ch | F32\n";
  }
  auto run = run_selection(device);
  ASSERT_TRUE(run.choice.ok()) << run.choice.error().message;
  EXPECT_EQ(run.choice->sample_rate, rate);
  EXPECT_EQ(run.choice->channels, 2u);
  EXPECT_EQ(run.choice->sample_format, SampleFormat::I16);
  EXPECT_EQ(run.report, "Default output device: Fake Output\n"
                        "Enumerated supported preferred sample rates:\n" +
                            lines + "Selected output config: " + std::to_string(rate) +
                            " Hz | 2 ch | I16\n");
}

// The values come from the list itself, so a rate added there is tested too. Test names must be
// unique, so the list cannot hold a rate twice.
INSTANTIATE_TEST_SUITE_P(PreferredRates, RatePreference,
                         ::testing::ValuesIn(PREFERRED_SAMPLE_RATES),
                         [](const auto& param) { return std::to_string(param.param); });

TEST(SelectionFailure, NothingIsPrintedWhenRangesFailOrNoRateFits) {
  struct Case {
    std::optional<std::string> ranges_error;
    std::vector<audio::SupportedRange> ranges;
    std::string error;
  };
  // The device's own error comes through unchanged. The other cases share one error: no ranges at
  // all; ranges that fall between 44100 and 48000 and touch neither; and a range wide enough for
  // the preferred rates but with zero channels.
  const Case cases[] = {
      {"Device or resource busy", {}, "Device or resource busy"},
      {std::nullopt, {}, NO_RATE_ERROR},
      {std::nullopt,
       {range(2, 44101, 47999, SampleFormat::F32), range(2, 45000, 46000, SampleFormat::I16)},
       NO_RATE_ERROR},
      {std::nullopt, {range(0, 1, 400000, SampleFormat::F32)}, NO_RATE_ERROR},
  };
  for (const auto& c : cases) {
    FakeDevice device;
    device.ranges_error = c.ranges_error;
    device.ranges = c.ranges;
    auto run = run_selection(device);
    ASSERT_FALSE(run.choice.ok());
    EXPECT_EQ(run.choice.error().message, c.error);
    // Not even the device name may appear, so the heading has to wait until a candidate is known
    // to exist.
    EXPECT_EQ(run.report, "");
  }
}

// A missing name does not stop the selection; a placeholder takes its place in the heading.
TEST(SelectionFailure, UnreadableNameIsReportedAsUnknown) {
  FakeDevice device;
  device.device_name.reset();
  device.ranges = {range(1, 48000, 48000, SampleFormat::F32)};
  auto run = run_selection(device);
  ASSERT_TRUE(run.choice.ok());
  // rfind from position 0 can match only at the very start, which makes this a prefix check; the
  // lines after the heading are left to the other tests.
  EXPECT_EQ(run.report.rfind("Default output device: Unknown output device\n", 0), 0u)
      << run.report;
}

}  // namespace
}  // namespace tonmira::tone
