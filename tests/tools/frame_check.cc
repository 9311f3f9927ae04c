// The frame checker for scripts (frame_check.h says what it checks):
//   frame_check FILE FORMAT CHANNELS RATE SKIP_FRAMES LEAD_FRAMES BURST...
// FORMAT is F32, I16 or U16. SKIP_FRAMES frames at the start of the file are
// not looked at. LEAD_FRAMES may be 0 when no burst is cut. BURST is F:D,
// F:D:cut or F:drag (see burst_plan.h). Prints one line per burst found;
// exit 0 when every frame matches, 1 when one does not, 2 on a bad command.
#include "tools/frame_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 8) {
    std::fprintf(stderr,
                 "usage: frame_check FILE F32|I16|U16 CHANNELS RATE SKIP_FRAMES LEAD_FRAMES "
                 "BURST...\n");
    return 2;
  }
  const auto channels = static_cast<unsigned>(std::atoi(argv[3]));
  const auto rate = static_cast<std::uint32_t>(std::atol(argv[4]));
  const std::size_t skip = std::strtoull(argv[5], nullptr, 10);
  const std::size_t lead = std::strtoull(argv[6], nullptr, 10);
  const auto plan = e2e::parse_plan(argc - 7, argv + 7);
  if (!plan) return 2;
  if (channels == 0 || rate == 0) {
    std::fprintf(stderr, "frame_check: CHANNELS and RATE must be positive\n");
    return 2;
  }
  if (lead == 0 && e2e::has_cuts(*plan)) {
    std::fprintf(stderr, "frame_check: a plan with cuts needs LEAD_FRAMES\n");
    return 2;
  }
  const auto checked =
      tonmira::testing::check_frames(argv[1], argv[2], channels, rate, skip, lead, *plan);
  if (checked.status == 2) {
    std::fprintf(stderr, "frame_check: unknown sample format %s\n", argv[2]);
  } else {
    std::fputs(checked.report.c_str(), stdout);
  }
  return checked.status;
}
