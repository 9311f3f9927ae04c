// Conversions from 64-bit floats to integers that never invoke undefined
// behaviour: NaN gives 0 and out-of-range values stick at the type's limits.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace tonmira {

template <std::integral Int, std::floating_point F>
constexpr Int saturating_cast(F x) {
  if (std::isnan(x)) return 0;
  constexpr Int lo = std::numeric_limits<Int>::min();
  constexpr Int hi = std::numeric_limits<Int>::max();
  // Compare in the float domain; the limits of 64-bit types round up to a
  // power of two, so ">=" catches the value that would not fit.
  if (x <= static_cast<F>(lo)) return lo;
  if (x >= static_cast<F>(hi)) return hi;
  return static_cast<Int>(x);  // truncates toward zero
}

// Rounds halves away from zero, then saturates.
template <std::integral Int>
constexpr Int round_saturating(double x) {
  return saturating_cast<Int>(std::round(x));
}

}  // namespace tonmira
