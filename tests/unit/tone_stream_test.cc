#include "tone/tone_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "audio/sample_types.h"
#include "support/fake_device.h"
#include "support/unusable.h"
#include "tone/tone_stream_internal.h"

namespace tonmira::tone {
namespace {

using audio::from_float;

TEST(Conversion, TableOfValues) {
  const float top = static_cast<float>(HEADROOM);
  struct Case {
    float s;
    std::int16_t i16;
    std::uint16_t u16;
  };
  const Case cases[] = {
      {0.0f, 0, 32767},       {1.0f, 32767, 65535},     {-1.0f, -32767, 0},
      {0.5f, 16383, 49151},   {-0.5f, -16383, 16383},   {top, 32766, 65534},
      {-top, -32766, 0},      {3.0f, 32767, 65535},     {-3.0f, -32767, 0},
      {std::numeric_limits<float>::infinity(), 32767, 65535},
      {-std::numeric_limits<float>::infinity(), -32767, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(from_float<std::int16_t>(c.s), c.i16) << c.s;
    EXPECT_EQ(from_float<std::uint16_t>(c.s), c.u16) << c.s;
  }
}

// The checkers find a recording's sample type by the name the report
// prints, and the selection ranks the types in the list's order, ahead of
// every other format.
TEST(SampleTypes, DispatchByNameAndRankFollowTheList) {
  const struct {
    const char* name;
    std::size_t bytes;  // 0: no stream runs in it
    std::size_t rank;
  } cases[] = {{"F32", 4, 0}, {"I16", 2, 1}, {"U16", 2, 2}, {"I24", 0, 3}, {"f32", 0, 3}, {"", 0, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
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
  EXPECT_EQ(audio::sample_type_rank(audio::SampleFormat::I24), audio::SampleTypes::size);
  EXPECT_EQ(audio::sample_type_rank(audio::SampleFormat::F64), audio::SampleTypes::size);
}

// The values the generator alone gives for `frames` frames of a burst.
std::vector<float> reference_samples(std::size_t frames, std::int32_t hz, double gain) {
  auto tone = make_tone_state(48000);
  auto g = tone->lock();
  restart_burst(*g, hz, gain);
  std::vector<float> out;
  for (std::size_t i = 0; i < frames; ++i) out.push_back(next_sample(*g));
  return out;
}

template <class T>
void expect_frames(const std::vector<T>& buffer, unsigned channels, const std::vector<float>& ref) {
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    ASSERT_EQ(buffer[i], from_float<T>(ref[i / channels])) << "sample " << i;
  }
}

TEST(Fill, EveryChannelOfAFrameCarriesOneGeneratorSample) {
  struct Case {
    unsigned channels;
    std::size_t samples;
  };
  const Case cases[] = {{2, 512}, {2, 5}, {1, 256}, {8, 2048}, {3, 7}, {2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.channels << " ch, " << c.samples << " samples");
    const std::size_t frames = (c.samples + c.channels - 1) / c.channels;
    const auto ref = reference_samples(frames + 1, 440, 0.3);

    auto run = [&](auto zero) {
      using T = decltype(zero);
      auto tone = make_tone_state(48000);
      {
        auto g = tone->lock();
        restart_burst(*g, 440, 0.3);
        next_sample(*g);  // start away from the exact zero of phase 0
      }
      std::vector<T> buffer(c.samples, zero);
      fill_output_buffer(*tone, c.channels, std::span<T>(buffer));
      std::vector<float> shifted(ref.begin() + 1, ref.end());
      expect_frames(buffer, c.channels, shifted);
      auto g = tone->lock();
      EXPECT_EQ(g->write_index, frames + 1);
    };
    run(0.0f);
    run(std::int16_t{0});
    run(std::uint16_t{0});
  }
}

TEST(Fill, UnusableRecordGivesSilenceAndLeavesTheGeneratorAlone) {
  auto tone = make_tone_state(48000);
  {
    auto g = tone->lock();
    restart_burst(*g, 1000, 1.0);
    for (int i = 0; i < 100; ++i) next_sample(*g);
  }
  testing::make_unusable(tone);
  std::vector<float> f(64, 9.0f);
  std::vector<std::int16_t> i(64, 9);
  std::vector<std::uint16_t> u(64, 9);
  fill_output_buffer(*tone, 2, std::span<float>(f));
  fill_output_buffer(*tone, 2, std::span<std::int16_t>(i));
  fill_output_buffer(*tone, 2, std::span<std::uint16_t>(u));
  for (float v : f) EXPECT_EQ(v, 0.0f);
  for (auto v : i) EXPECT_EQ(v, 0);
  for (auto v : u) EXPECT_EQ(v, 32767);
  auto g = tone->lock();
  EXPECT_EQ(g->write_index, 100u);
  EXPECT_EQ(g->remaining, 3u * 48000 - 100);
}

// The stream drops what it has queued exactly once per restart: on the
// first buffer of the new burst, in every sample type, through the callback
// the stream really gets.
TEST(Fill, OnlyTheFirstBufferAfterARestartReplacesTheQueue) {
  for (auto format : {audio::SampleFormat::F32, audio::SampleFormat::I16, audio::SampleFormat::U16}) {
    SCOPED_TRACE(std::string(audio::format_name(format)));
    auto tone = make_tone_state(48000);
    testing::FakeDevice device;
    ASSERT_TRUE(build_tone_stream(device, {2, 48000, 256}, format, tone).ok());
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
