/*
 * Expands the ranges a device reports into one candidate per preferred rate each range covers,
 * ranks the candidates and takes the first. select_output_config does this without printing;
 * choose_output_config wraps it with the device queries and the report, and expands the same
 * ranges again to list them. A failure to read the ranges or to choose returns before the report
 * begins.
 */
#include "tone/output_config.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "audio/sample_types.h"
#include "tone/output_selection.h"

namespace tonmira::tone {

namespace {

using audio::SampleFormat;

std::vector<OutputChoice> candidates_of(std::span<const audio::SupportedRange> ranges) {
  std::vector<OutputChoice> found;
  for (const auto& range : ranges) {
    if (range.channels == 0) continue;
    for (std::uint32_t rate : PREFERRED_SAMPLE_RATES) {
      // Both ends count, so a range of 44100 to 96000 gives four candidates, 96000 first and 44100
      // last.
      if (range.min_rate <= rate && rate <= range.max_rate) {
        found.push_back({rate, range.channels, range.format});
      }
    }
  }
  return found;
}

// The place in the preference list serves as sort key, lower being better: 192000 ranks 0 and
// 44100 ranks 5. A rate not in the list would rank 6, behind them all.
std::size_t rate_rank(std::uint32_t rate) {
  auto it = std::find(PREFERRED_SAMPLE_RATES.begin(), PREFERRED_SAMPLE_RATES.end(), rate);
  return static_cast<std::size_t>(it - PREFERRED_SAMPLE_RATES.begin());
}

Error no_candidate_error() {
  std::string rates;
  for (std::uint32_t rate : PREFERRED_SAMPLE_RATES) {
    if (!rates.empty()) rates += ", ";
    rates += std::to_string(rate);
  }
  return Error{std::string(NO_PREFERRED_RATE_ERROR) + "[" + rates + "]"};
}

Result<OutputChoice> best_of(std::vector<OutputChoice> candidates) {
  // The keys compare in order, so 96000 Hz with 8 channels beats 48000 Hz with 2. Candidates equal
  // on all three keep the device's order, because the sort is stable.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const OutputChoice& a, const OutputChoice& b) {
                     return std::tuple(rate_rank(a.sample_rate), audio::sample_type_rank(a.sample_format),
                                       a.channels) <
                            std::tuple(rate_rank(b.sample_rate), audio::sample_type_rank(b.sample_format),
                                       b.channels);
                   });
  if (candidates.empty()) return Error{"Failed to select best output config"};
  return candidates.front();
}

void print_triple(std::FILE* out, const char* prefix, const OutputChoice& c) {
  const auto name = audio::format_name(c.sample_format);
  // The name is printed by its length, so it needs no terminating null.
  std::fprintf(out, "%s%u Hz | %u ch | %.*s\n", prefix, static_cast<unsigned>(c.sample_rate),
               static_cast<unsigned>(c.channels), static_cast<int>(name.size()), name.data());
}

// The candidates each once, in the order the device listed them, then the
// choice.
void print_report(std::FILE* report, const std::string& device_name,
                  const std::vector<OutputChoice>& candidates, const OutputChoice& choice) {
  std::fprintf(report, "Default output device: %s\n", device_name.c_str());
  std::fprintf(report, "Enumerated supported preferred sample rates:\n");
  std::vector<std::tuple<std::uint32_t, std::uint16_t, SampleFormat>> printed;
  for (const auto& c : candidates) {
    auto triple = std::tuple(c.sample_rate, c.channels, c.sample_format);
    // Overlapping ranges can yield the same triple twice; only its first occurrence is printed.
    if (std::find(printed.begin(), printed.end(), triple) != printed.end()) continue;
    printed.push_back(triple);
    print_triple(report, "  ", c);
  }
  print_triple(report, "Selected output config: ", choice);
  std::fflush(report);
}

}  // namespace

Result<OutputChoice> select_output_config(std::span<const audio::SupportedRange> ranges) {
  auto candidates = candidates_of(ranges);
  if (candidates.empty()) return no_candidate_error();
  return best_of(std::move(candidates));
}

Result<OutputChoice> choose_output_config(const audio::OutputDevice& device, std::FILE* report) {
  auto name = device.name();
  // An unreadable name only changes the report's heading; the choice goes on without it.
  const std::string device_name = name ? *name : std::string("Unknown output device");

  auto ranges = device.supported_ranges();
  if (!ranges) return std::move(ranges).error();
  auto choice = select_output_config(*ranges);
  if (!choice) return choice;
  print_report(report, device_name, candidates_of(*ranges), *choice);
  return choice;
}

}  // namespace tonmira::tone
