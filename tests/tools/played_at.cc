// When frames of the fake device's file played, by its playlog
// (support/playlog.h): one frame index a line on stdin, the CLOCK_MONOTONIC
// ns of its play a line on stdout, or "none" for a frame before the log's
// first line.
//   played_at PLAYLOG RATE
// Exit 2 on a bad command.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "support/playlog.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::strtoul(argv[2], nullptr, 10) == 0) {
    std::fprintf(stderr, "usage: %s PLAYLOG RATE < FRAMES\n", argv[0]);
    return 2;
  }
  const auto log = tonmira::testing::read_playlog(argv[1]);
  const auto rate = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  std::uint64_t frame = 0;
  while (std::cin >> frame) {
    const auto ns = tonmira::testing::played_at(log, frame, rate);
    if (ns)
      std::printf("%llu\n", static_cast<unsigned long long>(*ns));
    else
      std::printf("none\n");
  }
  return 0;
}
