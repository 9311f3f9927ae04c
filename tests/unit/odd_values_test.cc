// The float-to-integer conversions at values no slider can produce: NaN,
// infinities, values past the target's limits and just around them. Each
// must give the documented result without a conversion that overflows
// (run with float-cast-overflow to see one).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

#include "audio/sample_types.h"
#include "support/sample_type_cases.h"
#include "tone/tone_state.h"
#include "util/numeric.h"

namespace tonmira {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double MAX = std::numeric_limits<double>::max();
constexpr double DENORM = std::numeric_limits<double>::denorm_min();

template <class Int>
struct Case {
  double x;
  Int expected;
};

// The attenuation of a slider value: halves away from zero, then saturated.
TEST(OddValues, RoundSaturatingToInt32) {
  constexpr std::int32_t LO = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t HI = std::numeric_limits<std::int32_t>::max();
  const Case<std::int32_t> cases[] = {
      {NaN, 0},
      {-NaN, 0},
      {INF, HI},
      {-INF, LO},
      {MAX, HI},
      {-MAX, LO},
      {1e300, HI},
      {-1e300, LO},
      {-0.0, 0},
      {DENORM, 0},
      {-DENORM, 0},
      {0.49999999999999994, 0},  // the double just below 0.5 must not round up
      {0.5, 1},
      {-0.5, -1},
      {2.5, 3},
      {-2.5, -3},
      {119.5, 120},
      {2147483646.5, HI},
      {2147483647.0, HI},
      {2147483647.4, HI},
      {2147483647.5, HI},  // rounds to 2^31, one past the top
      {4294967296.0, HI},
      {-2147483648.0, LO},
      {-2147483648.4, LO},
      {-2147483648.5, LO},  // rounds to -2^31 - 1
      {-2147483647.5, LO},
      {-2147483646.5, LO + 1},
  };
  for (const auto& c : cases) EXPECT_EQ(round_saturating<std::int32_t>(c.x), c.expected) << c.x;
}

// The burst count: sample rate x 3 as an unsigned 64-bit count, truncated.
TEST(OddValues, SaturatingCastToUint64) {
  constexpr std::uint64_t HI = std::numeric_limits<std::uint64_t>::max();
  const double two_64 = std::ldexp(1.0, 64);
  const Case<std::uint64_t> cases[] = {
      {NaN, 0},
      {-INF, 0},
      {-MAX, 0},
      {-1.0, 0},
      {-0.9, 0},
      {-0.0, 0},
      {DENORM, 0},
      {0.9, 0},
      {1.5, 1},
      {3.0 * 4294967295.0, 12884901885u},
      {std::nextafter(two_64, 0.0), 18446744073709549568u},  // largest double below 2^64
      {two_64, HI},
      {1e300, HI},
      {MAX, HI},
      {INF, HI},
  };
  for (const auto& c : cases) EXPECT_EQ(saturating_cast<std::uint64_t>(c.x), c.expected) << c.x;
}

TEST(OddValues, SaturatingCastToSigned64AndFromFloat) {
  constexpr std::int64_t LO = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t HI = std::numeric_limits<std::int64_t>::max();
  const double two_63 = std::ldexp(1.0, 63);
  const Case<std::int64_t> cases[] = {
      {-two_63, LO},
      {std::nextafter(-two_63, 0.0), -9223372036854774784},
      {std::nextafter(two_63, 0.0), 9223372036854774784},
      {two_63, HI},
      {NaN, 0},
      {-INF, LO},
      {INF, HI},
  };
  for (const auto& c : cases) EXPECT_EQ(saturating_cast<std::int64_t>(c.x), c.expected) << c.x;

  // Single precision, as the sample conversions use it.
  const float finf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(saturating_cast<std::int16_t>(32767.9f), 32767);
  EXPECT_EQ(saturating_cast<std::int16_t>(32768.0f), 32767);
  EXPECT_EQ(saturating_cast<std::int16_t>(-32768.9f), -32768);
  EXPECT_EQ(saturating_cast<std::int16_t>(-finf), -32768);
  EXPECT_EQ(saturating_cast<std::uint16_t>(65535.5f), 65535);
  EXPECT_EQ(saturating_cast<std::uint16_t>(-0.5f), 0);
  EXPECT_EQ(saturating_cast<std::int32_t>(std::numeric_limits<float>::max()),
            std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(saturating_cast<std::uint16_t>(std::numeric_limits<float>::quiet_NaN()), 0);
}

// Floats no generator gives, and what each sample type makes of them: a
// type without a row does not compile here.
constexpr float FMAX = std::numeric_limits<float>::max();
constexpr float FLOAT_ENDS[] = {FMAX, -FMAX, -0.0f, std::numeric_limits<float>::denorm_min(),
                                -std::numeric_limits<float>::quiet_NaN()};

template <class Entry>
struct AtTheEnds;
template <class T>
using EndsRow = std::array<T, std::size(FLOAT_ENDS)>;
template <>
struct AtTheEnds<audio::F32Samples> {
  static constexpr EndsRow<float> values = {FMAX, -FMAX, -0.0f, std::numeric_limits<float>::denorm_min(),
                                            -std::numeric_limits<float>::quiet_NaN()};
};
template <>
struct AtTheEnds<audio::I16Samples> {
  static constexpr EndsRow<std::int16_t> values = {32767, -32767, 0, 0, 0};
};
template <>
struct AtTheEnds<audio::U16Samples> {
  static constexpr EndsRow<std::uint16_t> values = {65535, 0, 32767, 32767, 0};
};

template <class Entry>
class OddValues : public ::testing::Test {};
TYPED_TEST_SUITE(OddValues, testing::SampleTypeCases, testing::SampleTypeName);

// Bit for bit, so that a float comes through with its sign and its NaN.
TYPED_TEST(OddValues, SampleConversionsAtTheFloatEnds) {
  using T = typename TypeParam::type;
  const auto& want = AtTheEnds<TypeParam>::values;
  for (std::size_t i = 0; i < std::size(FLOAT_ENDS); ++i) {
    const T got = audio::from_float<T>(FLOAT_ENDS[i]);
    EXPECT_EQ(std::memcmp(&got, &want[i], sizeof(T)), 0)
        << FLOAT_ENDS[i] << " gave " << +got << ", not " << +want[i];
  }
}

// A record at the top of the rate type: the burst count is exact, fits, and
// the generator runs over it without a fade table.
TEST(OddValues, BurstAtTheHighestRate) {
  constexpr std::uint32_t RATE = std::numeric_limits<std::uint32_t>::max();
  EXPECT_EQ(tone::burst_length(RATE), 12884901885u);
  EXPECT_EQ(tone::ramp_length(RATE), 2147483647u);

  auto shared = tone::make_tone_state(RATE);
  auto guard = shared->lock();
  tone::restart_burst(*guard, 16000, 1.0);
  EXPECT_EQ(guard->remaining, 12884901885u);
  for (int i = 0; i < 1000; ++i) {
    const float v = tone::next_sample(*guard);
    ASSERT_TRUE(std::isfinite(v));
    ASSERT_LE(std::fabs(v), 1.0f);
  }
  EXPECT_EQ(guard->remaining, 12884901885u - 1000);
  EXPECT_FALSE(guard->finished);
}

}  // namespace
}  // namespace tonmira
