// libFuzzer harness for the output selection: arbitrary range lists, with
// channel counts of 0, minimums above maximums, rates at and around the
// preferred ones and at the type's ends, and runs of duplicated ranges.
// Every result is checked against a brute force over the configurations in
// order of preference, which knows nothing of candidate lists or sorting,
// and the report of choose_output_config against the rules for its lines.
// A broken rule aborts, so libFuzzer keeps the input that broke it.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "audio/format.h"
#include "audio/sample_types.h"
#include "support/fake_device.h"
#include "support/selection_expectations.h"
#include "tone/output_config.h"
#include "tone/output_selection.h"

namespace {

using tonmira::audio::SampleFormat;
using tonmira::audio::SupportedRange;
constexpr auto CALLBACK_FRAMES = tonmira::audio::FRAMES_PER_CALLBACK;
using tonmira::tone::OutputChoice;

using tonmira::tone::PREFERRED_SAMPLE_RATES;
const std::string NO_RATE_ERROR = tonmira::testing::no_preferred_rate_error();

// The formats that streams run in, most preferred first, as the list gives them.
template <class... Entries>
constexpr auto formats_of(tonmira::audio::SampleTypeList<Entries...>) {
  return std::array<SampleFormat, sizeof...(Entries)>{Entries::format...};
}
constexpr auto STREAM_FORMATS = formats_of(tonmira::audio::SampleTypes{});
constexpr std::size_t MAX_RANGES = 512;

[[noreturn]] void broken(const std::string& what, const std::vector<SupportedRange>& ranges) {
  std::fprintf(stderr, "selection rule broken: %s\n%zu ranges:\n", what.c_str(), ranges.size());
  for (const auto& r : ranges) {
    const auto name = tonmira::audio::format_name(r.format);
    std::fprintf(stderr, "  %u ch, %u..%u Hz, %.*s\n", static_cast<unsigned>(r.channels),
                 static_cast<unsigned>(r.min_rate), static_cast<unsigned>(r.max_rate),
                 static_cast<int>(name.size()), name.data());
  }
  std::abort();
}

std::uint32_t pick_rate(FuzzedDataProvider& in) {
  const auto rate = PREFERRED_SAMPLE_RATES[in.ConsumeIntegralInRange<std::size_t>(
      0, PREFERRED_SAMPLE_RATES.size() - 1)];
  switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0: return rate;
    case 1: return rate - 1;
    case 2: return rate + 1;
    case 3: {
      constexpr std::uint32_t ends[] = {0, 1, std::numeric_limits<std::uint32_t>::max() - 1,
                                        std::numeric_limits<std::uint32_t>::max()};
      return ends[in.ConsumeIntegralInRange(0, 3)];
    }
    default: return in.ConsumeIntegral<std::uint32_t>();
  }
}

std::uint16_t pick_channels(FuzzedDataProvider& in) {
  constexpr std::uint16_t common[] = {0, 1, 2, 6, 8, std::numeric_limits<std::uint16_t>::max()};
  if (in.ConsumeBool()) return common[in.ConsumeIntegralInRange(0, 5)];
  return in.ConsumeIntegral<std::uint16_t>();
}

std::vector<SupportedRange> ranges_from(FuzzedDataProvider& in) {
  std::vector<SupportedRange> ranges;
  while (in.remaining_bytes() > 0 && ranges.size() < MAX_RANGES) {
    if (!ranges.empty() && in.ConsumeIntegralInRange(0, 3) == 0) {
      const SupportedRange copy =
          ranges[in.ConsumeIntegralInRange<std::size_t>(0, ranges.size() - 1)];
      const std::size_t copies = in.ConsumeIntegralInRange<std::size_t>(1, 32);
      for (std::size_t i = 0; i < copies && ranges.size() < MAX_RANGES; ++i) ranges.push_back(copy);
      continue;
    }
    SupportedRange r;
    r.channels = pick_channels(in);
    r.min_rate = pick_rate(in);
    r.max_rate = pick_rate(in);
    r.format = static_cast<SampleFormat>(
        in.ConsumeIntegralInRange(0, static_cast<int>(SampleFormat::DsdU32)));  // the last
    ranges.push_back(r);
  }
  return ranges;
}

// Candidates in discovery order, as the report lists them: range by range,
// rates in preference order.
std::vector<OutputChoice> candidates_of(const std::vector<SupportedRange>& ranges) {
  std::vector<OutputChoice> found;
  for (const auto& r : ranges) {
    if (r.channels == 0) continue;
    for (std::uint32_t rate : PREFERRED_SAMPLE_RATES) {
      if (r.min_rate <= rate && rate <= r.max_rate)
        found.push_back({rate, r.channels, r.format, CALLBACK_FRAMES});
    }
  }
  return found;
}

// The choice worked out from the preference rule alone, without the
// candidate list or a sort: rates in order of preference, then the stream
// formats in the list's order, then every other format as one class; for
// the first that any range offers, the range with the fewest channels, the
// first in the device's order on a tie. A range offers one candidate per
// rate, so that is the one a stable sort keeps.
std::optional<OutputChoice> expected_choice(const std::vector<SupportedRange>& ranges) {
  const auto is_stream_format = [](SampleFormat f) {
    return std::find(STREAM_FORMATS.begin(), STREAM_FORMATS.end(), f) != STREAM_FORMATS.end();
  };
  for (std::uint32_t rate : PREFERRED_SAMPLE_RATES) {
    // The stream formats one by one, then (at the end) the rest together.
    for (std::size_t format_class = 0; format_class <= STREAM_FORMATS.size(); ++format_class) {
      const auto in_class = [&](SampleFormat f) {
        return format_class < STREAM_FORMATS.size() ? f == STREAM_FORMATS[format_class]
                                                    : !is_stream_format(f);
      };
      // The fewest channels that any range of this rate and class offers;
      // strictly fewer, so that the first range of a tie stays.
      const SupportedRange* best = nullptr;
      for (const auto& r : ranges) {
        if (r.channels != 0 && in_class(r.format) && r.min_rate <= rate && rate <= r.max_rate &&
            (!best || r.channels < best->channels)) {
          best = &r;
        }
      }
      if (best) return OutputChoice{rate, best->channels, best->format, CALLBACK_FRAMES};
    }
  }
  return std::nullopt;
}

std::string triple_line(const char* prefix, const OutputChoice& c) {
  return std::string(prefix) + std::to_string(c.sample_rate) + " Hz | " +
         std::to_string(c.channels) + " ch | " +
         std::string(tonmira::audio::format_name(c.sample_format)) + "\n";
}

std::string expected_report(const std::string& device_name,
                            const std::vector<OutputChoice>& candidates,
                            const OutputChoice& choice) {
  std::string report = "Default output device: " + device_name + "\n" +
                       "Enumerated supported preferred sample rates:\n";
  std::vector<std::string> printed;
  for (const auto& c : candidates) {
    std::string line = triple_line("  ", c);
    if (std::find(printed.begin(), printed.end(), line) != printed.end()) continue;
    printed.push_back(line);
    report += line;
  }
  return report + triple_line("Selected output config: ", choice);
}

bool same(const OutputChoice& a, const OutputChoice& b) {
  return a.sample_rate == b.sample_rate && a.channels == b.channels &&
         a.sample_format == b.sample_format && a.buffer_frames == b.buffer_frames;
}

// Every rule that can be stated without the other candidates.
void check_choice_alone(const OutputChoice& c, const std::vector<SupportedRange>& ranges) {
  if (std::find(PREFERRED_SAMPLE_RATES.begin(), PREFERRED_SAMPLE_RATES.end(), c.sample_rate) ==
      PREFERRED_SAMPLE_RATES.end())
    broken("rate " + std::to_string(c.sample_rate) + " is not a preferred rate", ranges);
  if (c.channels == 0) broken("chosen 0 channels", ranges);
  if (c.buffer_frames != CALLBACK_FRAMES)
    broken("buffer of " + std::to_string(c.buffer_frames), ranges);
  const bool from_a_range = std::any_of(ranges.begin(), ranges.end(), [&](const auto& r) {
    return r.channels == c.channels && r.format == c.sample_format && r.min_rate <= c.sample_rate &&
           c.sample_rate <= r.max_rate;
  });
  if (!from_a_range) broken("the choice lies in no range: " + triple_line("", c), ranges);
}

struct Report {
  tonmira::Result<OutputChoice> choice;
  std::string text;
};

Report run_choose(const tonmira::testing::FakeDevice& device) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  if (!out) std::abort();
  auto choice = tonmira::tone::choose_output_config(device, out);
  std::fclose(out);
  std::string copy(text, size);
  std::free(text);
  return {std::move(choice), std::move(copy)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool named = in.ConsumeBool();
  const std::vector<SupportedRange> ranges = ranges_from(in);

  const auto candidates = candidates_of(ranges);
  const auto expected = expected_choice(ranges);

  const auto selected = tonmira::tone::select_output_config(ranges);
  if (!expected) {
    if (selected) broken("chose " + triple_line("", *selected) + "with no candidate", ranges);
    if (selected.error().message != NO_RATE_ERROR)
      broken("wrong error: " + selected.error().message, ranges);
  } else {
    if (!selected) broken("error with candidates: " + selected.error().message, ranges);
    check_choice_alone(*selected, ranges);
    if (!same(*selected, *expected))
      broken("chose " + triple_line("", *selected) + "where the preference rule gives " +
                 triple_line("", *expected),
             ranges);
  }

  // The same ranges through the device: the same outcome, and the report.
  tonmira::testing::FakeDevice device;
  device.ranges = ranges;
  if (!named) device.device_name.reset();
  const Report run = run_choose(device);
  if (!expected) {
    if (run.choice) broken("choose_output_config chose with no candidate", ranges);
    if (run.choice.error().message != NO_RATE_ERROR)
      broken("choose_output_config: wrong error: " + run.choice.error().message, ranges);
    if (!run.text.empty()) broken("printed with no candidate: " + run.text, ranges);
  } else {
    if (!run.choice) broken("choose_output_config failed: " + run.choice.error().message, ranges);
    if (!same(*run.choice, *expected))
      broken("choose_output_config chose " + triple_line("", *run.choice), ranges);
    const std::string want =
        expected_report(named ? "Fake Output" : "Unknown output device", candidates, *expected);
    if (run.text != want) broken("report:\n" + run.text + "expected:\n" + want, ranges);
  }
  return 0;
}
