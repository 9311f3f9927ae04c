// A stream's timing at a rate as the program plans it (audio/stream_timing.h),
// for the scripts, which must not work it out again:
//   stream_timing RATE FIELD...
// prints the values of the FIELDs (period_frames, device_buffer_frames,
// lead_frames) on one line, apart by spaces; exit 2 on a bad command.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/output.h"

int main(int argc, char** argv) {
  char* end = nullptr;
  const unsigned long rate = argc > 1 ? std::strtoul(argv[1], &end, 10) : 0;
  if (argc < 3 || rate == 0 || rate > UINT32_MAX || *end != '\0') {
    std::fprintf(stderr, "usage: stream_timing RATE period_frames|device_buffer_frames|lead_frames...\n");
    return 2;
  }
  const auto timing = tonmira::audio::planned_timing(static_cast<std::uint32_t>(rate),
                                                     tonmira::audio::FRAMES_PER_CALLBACK);
  std::string line;
  for (int i = 2; i < argc; ++i) {
    const std::string field = argv[i];
    std::uint32_t value = 0;
    if (field == "period_frames") {
      value = timing.period_frames;
    } else if (field == "device_buffer_frames") {
      value = timing.device_buffer_frames;
    } else if (field == "lead_frames") {
      value = timing.lead_frames;
    } else {
      std::fprintf(stderr, "stream_timing: no field %s\n", argv[i]);
      return 2;
    }
    line += (line.empty() ? "" : " ") + std::to_string(value);
  }
  std::printf("%s\n", line.c_str());
  return 0;
}
