// The sample types a stream runs in, each declared once in SampleTypes:
// the format it reports as, its buffer type, and its conversion from the
// generator's float. Its silence is the conversion of 0.0. The callback
// variant, the dispatch by format or by format name, and the selection's
// ranking of formats all follow from this list; the device's own name for a
// format is ALSA's business (alsa_pcm.cc).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "audio/format.h"
#include "util/numeric.h"

namespace tonmira::audio {

struct F32Samples {
  using type = float;
  static constexpr SampleFormat format = SampleFormat::F32;
  static constexpr float from_float(float s) { return s; }
};

// The integer types clamp to [-1, 1], scale in single precision and truncate
// toward zero.
struct I16Samples {
  using type = std::int16_t;
  static constexpr SampleFormat format = SampleFormat::I16;
  static constexpr std::int16_t from_float(float s) {
    return saturating_cast<std::int16_t>(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
  }
};

// Unsigned samples centre on half of the range; 0 would be full negative.
struct U16Samples {
  using type = std::uint16_t;
  static constexpr SampleFormat format = SampleFormat::U16;
  static constexpr std::uint16_t from_float(float s) {
    return saturating_cast<std::uint16_t>((std::clamp(s, -1.0f, 1.0f) + 1.0f) * 0.5f * 65535.0f);
  }
};

template <class... Entries>
struct SampleTypeList {
  static constexpr std::size_t size = sizeof...(Entries);
};

// Most preferred first: the selection ranks formats in this order.
using SampleTypes = SampleTypeList<F32Samples, I16Samples, U16Samples>;

namespace detail {

template <class T, class List>
struct EntryOf;
template <class T, class First, class... Rest>
struct EntryOf<T, SampleTypeList<First, Rest...>>
    : std::conditional_t<std::is_same_v<T, typename First::type>, std::type_identity<First>,
                         EntryOf<T, SampleTypeList<Rest...>>> {};

// Calls work(Entry{}) for the first entry that `matches`; false if none does.
template <class Matches, class Work, class... Entries>
bool first_matching(SampleTypeList<Entries...>, Matches matches, Work& work) {
  return ((matches(Entries{}) ? (work(Entries{}), true) : false) || ...);
}

template <class... Entries>
constexpr std::size_t rank_in(SampleTypeList<Entries...>, SampleFormat format) {
  constexpr SampleFormat formats[] = {Entries::format...};
  std::size_t rank = 0;
  while (rank < sizeof...(Entries) && formats[rank] != format) ++rank;
  return rank;
}

}  // namespace detail

// The entry whose buffer type is T.
template <class T>
using SampleEntry = typename detail::EntryOf<T, SampleTypes>::type;

template <class T>
constexpr T from_float(float s) {
  return SampleEntry<T>::from_float(s);
}

template <class T>
inline constexpr T SILENCE = from_float<T>(0.0f);

// Calls `work(Entry{})` with the entry of `format`; false, without a call,
// for a format no stream runs in.
template <class Work>
bool with_sample_type(SampleFormat format, Work&& work) {
  return detail::first_matching(
      SampleTypes{}, [format](auto entry) { return decltype(entry)::format == format; }, work);
}

// The same by the format's printed name ("F32", "I16", "U16").
template <class Work>
bool with_sample_type_named(std::string_view name, Work&& work) {
  return detail::first_matching(
      SampleTypes{}, [name](auto entry) { return format_name(decltype(entry)::format) == name; },
      work);
}

// The format's place in SampleTypes; SampleTypes::size for a format no
// stream runs in.
constexpr std::size_t sample_type_rank(SampleFormat format) {
  return detail::rank_in(SampleTypes{}, format);
}

}  // namespace tonmira::audio
