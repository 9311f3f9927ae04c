// A record made unusable the way a real fault would leave it: its lock's
// holder fails inside the critical section.
#pragma once

#include <stdexcept>

#include "tone/tone_state.h"

namespace tonmira::testing {

inline void make_unusable(const tone::ToneRef& tone) {
  try {
    auto guard = tone->lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
}

}  // namespace tonmira::testing
