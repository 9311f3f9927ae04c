// A generator sample as a device of each sample type receives it, and the
// sample types by the format names that the checkers take on their command
// line.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "audio/format.h"
#include "audio/sample_types.h"
#include "tone/tone_stream.h"

namespace tonmira::testing {

// The program's own conversion; an F32 device gets the sample itself.
template <class T>
T device_value(float s) {
  if constexpr (std::is_same_v<T, float>) {
    return s;
  } else if constexpr (std::is_same_v<T, std::int16_t>) {
    return tone::to_i16(s);
  } else {
    static_assert(std::is_same_v<T, std::uint16_t>);
    return tone::to_u16(s);
  }
}

// Calls `work(T{})` with the buffer type of the format named `name` ("F32",
// ...); false, without a call, for a name no stream runs in.
template <class Work>
bool with_named_sample_type(std::string_view name, Work&& work) {
  // Every format, up to the last one the enumeration lists.
  for (int f = 0; f <= static_cast<int>(audio::SampleFormat::DsdU32); ++f) {
    const auto format = static_cast<audio::SampleFormat>(f);
    if (audio::format_name(format) == name) return audio::with_sample_type(format, work);
  }
  return false;
}

}  // namespace tonmira::testing
