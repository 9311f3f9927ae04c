// Checks interleaved audio written by a device against the tone generator:
// silence, then exactly one burst of `frequency` at `attenuation` dB that
// equals the generator's output frame by frame, then silence.
//   burst_check FILE FORMAT CHANNELS RATE FREQUENCY ATTENUATION [SKIP_FRAMES]
// SKIP_FRAMES frames at the start of the file are not looked at.
// FORMAT is F32, I16 or U16. Prints a one-line verdict; exit 0 on a match.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/sample_types.h"
#include "support/burst_core.h"
#include "support/raw_samples.h"
#include "tone/tone_stream.h"

using namespace tonmira::tone;
using tonmira::testing::first_channel;
using tonmira::testing::first_differing_frame;
using tonmira::testing::GeneratorBurst;

namespace {

template <class T>
std::vector<T> read_samples(const char* path, std::size_t skip) {
  return tonmira::testing::read_raw_samples<T>(path, skip).value_or(std::vector<T>{});
}

template <class T>
int check(const char* path, std::size_t skip, unsigned channels, std::uint32_t rate, int hz,
          int db, T silence, T (*convert)(float)) {
  const auto samples = read_samples<T>(path, skip * channels);
  if (const auto f = first_differing_frame(samples, channels)) {
    std::printf("FAIL: channels of frame %zu differ\n", *f);
    return 1;
  }
  const std::vector<T> mono = first_channel(samples, channels);
  const std::size_t frames = mono.size();
  std::size_t first = 0;
  while (first < frames && mono[first] == silence) ++first;
  if (first == frames) {
    std::printf("FAIL: %zu frames, all silent\n", frames);
    return 1;
  }
  if (first == 0) {
    std::printf("FAIL: sound in the very first frame\n");
    return 1;
  }
  // A burst starts at phase 0, so its first sample is silent too.
  const std::size_t start = first - 1;

  GeneratorBurst burst(rate);
  const std::uint64_t n = burst.length();
  if (start + n > frames) {
    std::printf("FAIL: burst at frame %zu runs past the end (%zu frames)\n", start, frames);
    return 1;
  }
  const std::uint64_t same = burst.run(
      hz, db, n, [&](std::uint64_t i, float v) { return mono[start + i] == convert(v); });
  if (same != n) {
    std::printf("FAIL: burst frame %llu differs from the generator\n",
                static_cast<unsigned long long>(same));
    return 1;
  }
  for (std::size_t f = start + n; f < frames; ++f) {
    if (mono[f] != silence) {
      std::printf("FAIL: frame %zu after the burst is not silent\n", f);
      return 1;
    }
  }
  std::printf("OK: burst of %llu frames at frame %zu, %zu silent frames after\n",
              static_cast<unsigned long long>(n), start, frames - start - n);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7 && argc != 8) {
    std::fprintf(stderr, "usage: burst_check FILE F32|I16|U16 CHANNELS RATE FREQUENCY ATTENUATION [SKIP_FRAMES]\n");
    return 2;
  }
  const std::string format = argv[2];
  const auto channels = static_cast<unsigned>(std::atoi(argv[3]));
  const auto rate = static_cast<std::uint32_t>(std::atol(argv[4]));
  const int hz = std::atoi(argv[5]);
  const int db = std::atoi(argv[6]);
  const std::size_t skip = argc == 8 ? std::strtoull(argv[7], nullptr, 10) : 0;
  if (format == "F32") return check<float>(argv[1], skip, channels, rate, hz, db, tonmira::audio::SILENCE<float>, &tonmira::audio::from_float<float>);
  if (format == "I16") return check<std::int16_t>(argv[1], skip, channels, rate, hz, db, tonmira::audio::SILENCE<std::int16_t>, &tonmira::audio::from_float<std::int16_t>);
  if (format == "U16") return check<std::uint16_t>(argv[1], skip, channels, rate, hz, db, tonmira::audio::SILENCE<std::uint16_t>, &tonmira::audio::from_float<std::uint16_t>);
  std::fprintf(stderr, "burst_check: unknown format %s\n", format.c_str());
  return 2;
}
