// For the self-tests of the end-to-end checkers: the generator's own output
// as a recording, and a checker run on files written from it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/burst_core.h"

namespace tonmira::testing {

using Mono = std::vector<float>;

// The first `frames` frames of a fresh burst (all of it by default).
inline Mono generator_burst(std::uint32_t rate, int hz, int db, std::size_t frames = SIZE_MAX) {
  Mono out;
  GeneratorBurst(rate).run(hz, db, frames, [&](std::uint64_t, float v) {
    out.push_back(v);
    return true;
  });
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
