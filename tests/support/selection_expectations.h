// The selection's error when no range offers a preferred rate, as the
// selection's tests expect it: the program's words and rates, in the form
// of a bracketed list with ", " between the items.
#pragma once

#include <cstddef>
#include <string>

#include "tone/output_config.h"

namespace tonmira::testing {

inline std::string no_preferred_rate_error() {
  std::string text(tone::NO_PREFERRED_RATE_ERROR);
  text += '[';
  for (std::size_t i = 0; i < tone::PREFERRED_SAMPLE_RATES.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(tone::PREFERRED_SAMPLE_RATES[i]);
  }
  return text + ']';
}

}  // namespace tonmira::testing
