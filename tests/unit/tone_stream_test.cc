#include "tone/tone_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "audio/sample_types.h"
#include "support/fake_device.h"
#include "support/sample_type_cases.h"
#include "support/unusable.h"
#include "tone/tone_stream_internal.h"

namespace tonmira::tone {
namespace {

using audio::from_float;

// Inputs of the conversion, the first of them the silence, and what each
// sample type makes of them: a type without a row does not compile here.
constexpr float TOP = static_cast<float>(HEADROOM);
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INPUTS[] = {0.0f, 1.0f, -1.0f, 0.5f, -0.5f, TOP, -TOP, 3.0f, -3.0f, INF, -INF, NaN};

template <class Entry>
struct ConversionRow;
template <class T>
using Row = std::array<T, std::size(INPUTS)>;
// As it is, however far out of range.
template <>
struct ConversionRow<audio::F32Samples> {
  static constexpr Row<float> values = {0.0f, 1.0f, -1.0f, 0.5f, -0.5f, TOP, -TOP,
                                        3.0f, -3.0f, INF,  -INF, NaN};
};
template <>
struct ConversionRow<audio::I16Samples> {
  static constexpr Row<std::int16_t> values = {0,      32767,  -32767, 16383, -16383, 32766,
                                               -32766, 32767, -32767, 32767, -32767, 0};
};
template <>
struct ConversionRow<audio::U16Samples> {
  static constexpr Row<std::uint16_t> values = {32767, 65535, 0,     49151, 16383, 65534,
                                                0,     65535, 0,     65535, 0,     0};
};

template <class T>
bool same_sample(T got, T want) {
  if constexpr (std::is_floating_point_v<T>) {
    if (std::isnan(want)) return std::isnan(got);
  }
  return got == want;
}

template <class Entry>
class Conversion : public ::testing::Test {};
TYPED_TEST_SUITE(Conversion, testing::SampleTypeCases, testing::SampleTypeName);

TYPED_TEST(Conversion, TableOfValues) {
  using T = typename TypeParam::type;
  const auto& want = ConversionRow<TypeParam>::values;
  for (std::size_t i = 0; i < std::size(INPUTS); ++i) {
    const T got = from_float<T>(INPUTS[i]);
    EXPECT_TRUE(same_sample(got, want[i])) << INPUTS[i] << " gave " << +got << ", not " << +want[i];
  }
}

// The checkers find a recording's sample type by the name the report
// prints, and the selection ranks the types in the list's order, ahead of
// every other format. The order is written here on purpose: it is the one
// the manual page promises.
TEST(SampleTypes, DispatchByNameAndRankFollowTheList) {
  // Names are matched with case, so "f32" is as unknown as the empty name. I24 is a real format,
  // but no stream runs in it, so it ranks behind the three listed types.
  const struct {
    const char* name;
    std::size_t bytes;  // 0: no stream runs in it
    std::size_t rank;
  } cases[] = {{"F32", 4, 0}, {"I16", 2, 1}, {"U16", 2, 2}, {"I24", 0, 3}, {"f32", 0, 3}, {"", 0, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Stays 0 unless the lambda runs, so the check on bytes also shows that an unknown name never
    // calls it.
    std::size_t bytes = 0;
    audio::SampleFormat format{};
    const bool known = audio::with_sample_type_named(c.name, [&](auto entry) {
      bytes = sizeof(typename decltype(entry)::type);
      format = decltype(entry)::format;
    });
    EXPECT_EQ(known, c.bytes != 0);
    EXPECT_EQ(bytes, c.bytes);
    if (known) {
      EXPECT_EQ(audio::format_name(format), c.name);
      EXPECT_EQ(audio::sample_type_rank(format), c.rank);
    }
  }
  // Formats outside the list share one rank, the list's size; that is why the selection sees them
  // as equal.
  EXPECT_EQ(audio::sample_type_rank(audio::SampleFormat::I24), audio::SampleTypes::size);
  EXPECT_EQ(audio::sample_type_rank(audio::SampleFormat::F64), audio::SampleTypes::size);
}

// The values the generator alone gives for `frames` frames of a burst.
std::vector<float> reference_samples(std::size_t frames, std::int32_t hz, double gain) {
  // A record of its own, so that making the reference does not advance the tone under test.
  auto tone = make_tone_state(48000);
  auto g = tone->lock();
  restart_burst(*g, hz, gain);
  std::vector<float> out;
  for (std::size_t i = 0; i < frames; ++i) out.push_back(next_sample(*g));
  return out;
}

// Sample i belongs to frame i / channels: with 3 channels, samples 0 to 2 take ref[0] and sample 6
// takes ref[2]. The reference must therefore cover a last frame that is cut short.
template <class T>
void expect_frames(const std::vector<T>& buffer, unsigned channels, const std::vector<float>& ref) {
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    ASSERT_EQ(buffer[i], from_float<T>(ref[i / channels])) << "sample " << i;
  }
}

template <class Entry>
class Fill : public ::testing::Test {};
TYPED_TEST_SUITE(Fill, testing::SampleTypeCases, testing::SampleTypeName);

TYPED_TEST(Fill, EveryChannelOfAFrameCarriesOneGeneratorSample) {
  using T = typename TypeParam::type;
  struct Case {
    unsigned channels;
    std::size_t samples;
  };
  const Case cases[] = {{2, 512}, {2, 5}, {1, 256}, {8, 2048}, {3, 7}, {2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.channels << " ch, " << c.samples << " samples");
    const std::size_t frames = (c.samples + c.channels - 1) / c.channels;
    const auto ref = reference_samples(frames + 1, 440, 0.3);

    auto tone = make_tone_state(48000);
    {
      auto g = tone->lock();
      restart_burst(*g, 440, 0.3);
      next_sample(*g);  // start away from the exact zero of phase 0
    }
    std::vector<T> buffer(c.samples, T{});
    fill_output_buffer(*tone, c.channels, std::span<T>(buffer));
    std::vector<float> shifted(ref.begin() + 1, ref.end());
    expect_frames(buffer, c.channels, shifted);
    auto g = tone->lock();
    EXPECT_EQ(g->write_index, frames + 1);
  }
}

TYPED_TEST(Fill, UnusableRecordGivesSilenceAndLeavesTheGeneratorAlone) {
  using T = typename TypeParam::type;
  auto tone = make_tone_state(48000);
  {
    auto g = tone->lock();
    restart_burst(*g, 1000, 1.0);
    for (int i = 0; i < 100; ++i) next_sample(*g);
  }
  testing::make_unusable(tone);
  std::vector<T> buffer(64, T{9});
  fill_output_buffer(*tone, 2, std::span<T>(buffer));
  const T silence = ConversionRow<TypeParam>::values[0];
  for (T v : buffer) EXPECT_EQ(v, silence);
  auto g = tone->lock();
  EXPECT_EQ(g->write_index, 100u);
  EXPECT_EQ(g->remaining, burst_length(48000) - 100);
}

// The stream drops what it has queued exactly once per restart: on the
// first buffer of the new burst, through the callback the stream really
// gets.
TYPED_TEST(Fill, OnlyTheFirstBufferAfterARestartReplacesTheQueue) {
  auto tone = make_tone_state(48000);
  testing::FakeDevice device;
  ASSERT_TRUE(build_tone_stream(device, {2, 48000, 256}, TypeParam::format, tone).ok());
  auto pull = [&](std::size_t samples = 512) {
    return std::visit(
        [samples](auto& callback) {
          std::vector<audio::sample_of<decltype(callback)>> buffer(samples);
          return callback(std::span(buffer));
        },
        device.last_stream->data);
  };
  EXPECT_EQ(pull(), audio::Fill::Append) << "before any burst";
  restart_burst(*tone->lock(), 440, 0.5);
  EXPECT_EQ(pull(), audio::Fill::ReplaceQueued);
  EXPECT_EQ(pull(), audio::Fill::Append);
  EXPECT_EQ(pull(), audio::Fill::Append);
  // Two restarts between buffers cut the queue once.
  restart_burst(*tone->lock(), 880, 0.5);
  restart_burst(*tone->lock(), 660, 0.5);
  EXPECT_EQ(pull(), audio::Fill::ReplaceQueued);
  EXPECT_EQ(pull(), audio::Fill::Append);
  // Asked with no buffer, the restart is told, and the burst starts with
  // the next buffer.
  restart_burst(*tone->lock(), 440, 0.5);
  EXPECT_EQ(pull(0), audio::Fill::ReplaceQueued);
  EXPECT_EQ(tone->lock()->remaining, burst_length(48000)) << "the empty ask moved the generator";
  EXPECT_EQ(pull(0), audio::Fill::Append);
  EXPECT_EQ(pull(), audio::Fill::Append);
}

TEST(BuildToneStream, CallbackOwnsTheRecordAndFailureReleasesIt) {
  auto tone = make_tone_state(48000);
  testing::FakeDevice device;
  {
    auto stream = build_tone_stream(device, {2, 48000, 256}, audio::SampleFormat::I16, tone);
    ASSERT_TRUE(stream.ok());
    EXPECT_EQ(tone.use_count(), 2);
    ASSERT_EQ(device.last_stream->data.index(), 1u);
    EXPECT_EQ(device.last_stream->config.callback_frames, 256u);
    device.last_stream.reset();
  }
  EXPECT_EQ(tone.use_count(), 1);

  device.build_error = "Invalid argument";
  auto failed = build_tone_stream(device, {2, 48000, 256}, audio::SampleFormat::F32, tone);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "Invalid argument");
  EXPECT_EQ(tone.use_count(), 1);
}

}  // namespace
}  // namespace tonmira::tone
