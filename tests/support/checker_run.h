// For the self-tests of the end-to-end checkers: the generator's own output
// as a recording, and a checker run on files written from it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tone/tone_state.h"

namespace tonmira::testing {

using Mono = std::vector<float>;

// The first `frames` frames of a fresh burst (all of it by default).
inline Mono generator_burst(std::uint32_t rate, int hz, int db, std::size_t frames = SIZE_MAX) {
  auto tone = tone::make_tone_state(rate);
  auto g = tone->lock();
  tone::restart_burst(*g, hz, std::pow(10.0, db / -20.0));
  const std::size_t n = std::min<std::size_t>(frames, tone::burst_length(rate));
  Mono out(n);
  for (float& v : out) v = tone::next_sample(*g);
  return out;
}

struct CheckerOutcome {
  int status = -1;
  std::string output;
};

inline CheckerOutcome run_checker(const std::string& command) {
  CheckerOutcome o;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return o;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) o.output += line;
  o.status = pclose(pipe);
  return o;
}

}  // namespace tonmira::testing
