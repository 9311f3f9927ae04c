// Selection of the one output configuration the program plays under: the
// most preferred sample rate the device offers, then F32 over I16 over U16
// over the rest, then fewer channels.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "audio/output.h"
#include "util/result.h"

namespace tonmira::tone {

inline constexpr std::array<std::uint32_t, 6> PREFERRED_SAMPLE_RATES = {
    192000, 176400, 96000, 88200, 48000, 44100};
inline constexpr std::uint32_t BUFFER_FRAMES = 256;

struct OutputChoice {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  audio::SampleFormat sample_format = audio::SampleFormat::F32;
  std::uint32_t buffer_frames = BUFFER_FRAMES;
};

// Queries the device, prints the configuration report on `report` and
// returns the choice. Prints nothing when the ranges cannot be read or no
// range offers a preferred rate.
[[nodiscard]] Result<OutputChoice> choose_output_config(const audio::OutputDevice& device,
                                                        std::FILE* report);

}  // namespace tonmira::tone
