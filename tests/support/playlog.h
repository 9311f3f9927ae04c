// The fake device's playlog: "<frame index> <CLOCK_MONOTONIC ns of its play>"
// per transfer, in the order written. A drop cuts unplayed frames from the
// device's file, so a later line supersedes those at or after its index.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tonmira::testing {

struct PlaylogLine {
  std::uint64_t frame = 0;
  std::uint64_t ns = 0;
};

// Every line as written.
inline std::vector<PlaylogLine> read_playlog(const std::string& path) {
  std::vector<PlaylogLine> lines;
  std::ifstream in(path);
  PlaylogLine line;
  while (in >> line.frame >> line.ns) lines.push_back(line);
  return lines;
}

// When frame `frame` of the file played, at `rate`; none before the first line.
inline std::optional<std::uint64_t> played_at(const std::vector<PlaylogLine>& log,
                                              std::uint64_t frame, std::uint32_t rate) {
  std::vector<PlaylogLine> kept;
  for (const auto& line : log) {
    while (!kept.empty() && kept.back().frame >= line.frame) kept.pop_back();
    kept.push_back(line);
  }
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    if (it->frame <= frame) return it->ns + (frame - it->frame) * 1'000'000'000 / rate;
  }
  return std::nullopt;
}

}  // namespace tonmira::testing
