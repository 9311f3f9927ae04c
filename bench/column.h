// The attenuation column of a frequency, in the layout's own order, for the
// benches that drive a column's slider.
#pragma once

#include <algorithm>
#include <cstdint>

#include "ui/layout.h"

namespace tonmira::bench {

constexpr int column_of(std::int32_t hz) {
  return static_cast<int>(std::ranges::find(ui::FREQUENCY_STEPS, hz) - ui::FREQUENCY_STEPS.begin());
}

inline constexpr int COLUMN_1000_HZ = column_of(1000);
static_assert(COLUMN_1000_HZ < static_cast<int>(ui::COLUMN_COUNT), "no 1000 Hz column");

}  // namespace tonmira::bench
