// The sample types a stream runs in, one entry each: the format it reports
// as, its buffer type and its silence. The device's own name for the format
// is ALSA's business (alsa_pcm.cc); everything else reads it here.
#pragma once

#include <cstdint>

#include "audio/format.h"

namespace tonmira::audio {

template <class T>
struct SampleType;

template <>
struct SampleType<float> {
  static constexpr SampleFormat format = SampleFormat::F32;
  static constexpr float silence = 0.0f;
};

template <>
struct SampleType<std::int16_t> {
  static constexpr SampleFormat format = SampleFormat::I16;
  static constexpr std::int16_t silence = 0;
};

// Unsigned samples centre on half of the range; 0 would be full negative.
template <>
struct SampleType<std::uint16_t> {
  static constexpr SampleFormat format = SampleFormat::U16;
  static constexpr std::uint16_t silence = 32767;
};

// Calls `work(T{})` with the buffer type of `format`; false, without a call,
// for a format no stream runs in.
template <class Work>
bool with_sample_type(SampleFormat format, Work&& work) {
  switch (format) {
    case SampleFormat::F32: work(float{}); return true;
    case SampleFormat::I16: work(std::int16_t{}); return true;
    case SampleFormat::U16: work(std::uint16_t{}); return true;
    default: return false;
  }
}

}  // namespace tonmira::audio
