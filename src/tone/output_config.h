// Selection of the one output configuration the program plays under: the
// most preferred sample rate the device offers, then the sample types in
// the order of audio::SampleTypes, ahead of every other format, then fewer
// channels.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "audio/output.h"
#include "util/result.h"

namespace tonmira::tone {

inline constexpr std::array PREFERRED_SAMPLE_RATES =
    std::to_array<std::uint32_t>({192000, 176400, 96000, 88200, 48000, 44100});

// The error when no range offers a preferred rate: this text, then the
// rates in order as a bracketed list.
inline constexpr std::string_view NO_PREFERRED_RATE_ERROR =
    "No usable output configuration found for preferred rates ";

struct OutputChoice {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  audio::SampleFormat sample_format = audio::SampleFormat::F32;
  std::uint32_t buffer_frames = audio::FRAMES_PER_CALLBACK;
};

// Queries the device, prints the configuration report on `report` and
// returns the choice. Prints nothing when the ranges cannot be read or no
// range offers a preferred rate.
[[nodiscard]] Result<OutputChoice> choose_output_config(const audio::OutputDevice& device,
                                                        std::FILE* report);

}  // namespace tonmira::tone
