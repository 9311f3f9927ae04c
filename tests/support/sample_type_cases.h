// Typed tests over the program's list of sample types, so that a new entry
// is tested by every such test, or does not compile until the test knows
// what to expect of it. Each case is named by its format.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "audio/format.h"
#include "audio/sample_types.h"

namespace tonmira::testing {

namespace detail {
template <class List>
struct GTestTypesOf;
template <class... Entries>
struct GTestTypesOf<audio::SampleTypeList<Entries...>> {
  using type = ::testing::Types<Entries...>;
};
}  // namespace detail

using SampleTypeCases = detail::GTestTypesOf<audio::SampleTypes>::type;

struct SampleTypeName {
  template <class Entry>
  static std::string GetName(int) {
    return std::string(audio::format_name(Entry::format));
  }
};

}  // namespace tonmira::testing
