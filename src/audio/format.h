// The sample formats an output device can report, by the names the
// configuration report prints.
#pragma once

#include <cstdint>
#include <string_view>

namespace tonmira::audio {

enum class SampleFormat : std::uint8_t {
  I8, I16, I24, I32, I64,
  U8, U16, U24, U32, U64,
  F32, F64,
  DsdU8, DsdU16, DsdU32,
};

std::string_view format_name(SampleFormat format);

}  // namespace tonmira::audio
