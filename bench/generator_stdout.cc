// Tonmira's generator as a filter: bursts back to back, filled by the audio
// thread's own fill_output_buffer 256 mono F32 frames per hold of the lock,
// written to stdout as raw mono F32. A burst that ends inside a hold leaves
// the rest of that hold silent, as on a device; the next one starts with
// the next hold. For throughput against other synthesisers.
//   generator_stdout [SECONDS=60] [RATE=192000] [FREQUENCY=1000] [ATTENUATION_DB=0]
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "tone/tone_state.h"
#include "tone/tone_stream_internal.h"

namespace {

constexpr std::size_t FRAMES_PER_LOCK = 256;
constexpr std::size_t FRAMES_PER_WRITE = 16384;

bool write_all(const float* data, std::size_t count) {
  const char* p = reinterpret_cast<const char*>(data);
  std::size_t left = count * sizeof(float);
  while (left > 0) {
    const ssize_t n = write(STDOUT_FILENO, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

double arg(int argc, char** argv, int i, double fallback) {
  return argc > i ? std::strtod(argv[i], nullptr) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tonmira;
  const double seconds = arg(argc, argv, 1, 60.0);
  const auto rate = static_cast<std::uint32_t>(arg(argc, argv, 2, 192000.0));
  const auto hz = static_cast<std::int32_t>(arg(argc, argv, 3, 1000.0));
  const double gain = tone::attenuation_gain(arg(argc, argv, 4, 0.0));
  if (seconds <= 0 || rate == 0) {
    std::fprintf(stderr, "usage: %s [SECONDS] [RATE] [FREQUENCY] [ATTENUATION_DB]\n", argv[0]);
    return 2;
  }

  auto shared = tone::make_tone_state(rate);
  std::uint64_t left = static_cast<std::uint64_t>(std::llround(seconds * rate));
  // Counted here, so that only a restart takes a lock of its own, as the
  // UI thread's does.
  const std::uint64_t burst = tone::burst_length(rate);
  std::uint64_t played = burst;
  std::vector<float> out(FRAMES_PER_WRITE);
  while (left > 0) {
    const std::size_t chunk = std::min<std::uint64_t>(left, FRAMES_PER_WRITE);
    for (std::size_t done = 0; done < chunk;) {
      const std::size_t n = std::min(FRAMES_PER_LOCK, chunk - done);
      if (played >= burst) {
        tone::restart_burst(*shared->lock(), hz, gain);
        played = 0;
      }
      tone::fill_output_buffer(*shared, 1, std::span<float>(out.data() + done, n));
      played += n;
      done += n;
    }
    if (!write_all(out.data(), chunk)) {
      std::perror("generator_stdout: write");
      return 1;
    }
    left -= chunk;
  }
  return 0;
}
