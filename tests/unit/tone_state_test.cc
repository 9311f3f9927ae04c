#include "tone/tone_state.h"

#include "support/unusable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace tonmira::tone {
namespace {

constexpr std::uint32_t RATE = 48000;

// Envelope factor the generator applied to a sample: its value divided by
// the headroomed sine of the phase it was computed from.
double envelope_of(float sample, double phase, double gain) {
  return static_cast<double>(sample) / (gain * HEADROOM * std::sin(phase));
}

TEST(Generator, FreshRecordIsSilentAndWritesZeros) {
  auto tone = make_tone_state(RATE);
  auto g = tone->lock();
  ASSERT_TRUE(g.usable());
  EXPECT_EQ(g->capture.size(), RING_SIZE);
  EXPECT_EQ(g->frequency_hz, 20);
  EXPECT_EQ(g->time_window, 0.5);
  EXPECT_TRUE(g->finished);
  g->capture[0] = 7.0f;
  EXPECT_EQ(next_sample(*g), 0.0f);
  EXPECT_EQ(g->capture[0], 0.0f);
  EXPECT_EQ(g->write_index, 1u);
  EXPECT_EQ(g->phase, 0.0);
  EXPECT_EQ(g->remaining, 0u);
}

TEST(Generator, BurstShapeAtEnvelopePoints) {
  auto tone = make_tone_state(RATE);
  auto g = tone->lock();
  restart_burst(*g, 1000, 1.0);
  const std::uint64_t n = 3 * RATE;
  ASSERT_EQ(g->remaining, n);
  EXPECT_EQ(burst_length(RATE), n);
  EXPECT_EQ(ramp_length(RATE), RATE / 2);

  // Envelope checks on a tone whose phase never sits at a zero of the sine.
  g->frequency_hz = 997;
  EXPECT_EQ(next_sample(*g), 0.0f);  // phase 0 after a restart
  EXPECT_DOUBLE_EQ(g->phase, TWO_PI * 997 / RATE);

  struct Point {
    std::uint64_t elapsed;
    double envelope;
  };
  const Point points[] = {
      {12000, 1e-4},      // -80 dB half-way up
      {24000, 1.0},       // sustain starts
      {n - 24000, 1.0},   // remaining == R: the fade-out's 0 dB point
      {n - 12000, 1e-4},  // -80 dB half-way down
  };
  std::uint64_t done = 1;
  for (const auto& p : points) {
    while (done < p.elapsed) {
      next_sample(*g);
      ++done;
    }
    const double phase = g->phase;
    const float v = next_sample(*g);
    ++done;
    EXPECT_NEAR(envelope_of(v, phase, 1.0), p.envelope, p.envelope * 1e-6) << p.elapsed;
  }
  while (done < n) {
    next_sample(*g);
    ++done;
  }
  EXPECT_TRUE(g->finished);
  EXPECT_EQ(g->remaining, 0u);
  const double phase = g->phase;
  EXPECT_EQ(next_sample(*g), 0.0f);
  EXPECT_EQ(g->phase, phase);  // silent path leaves the oscillator alone
}

TEST(Generator, PeakStaysBelowFullScaleAndPhaseIsReducedOnce) {
  auto tone = make_tone_state(44100);
  auto g = tone->lock();
  restart_burst(*g, 16000, 1.0);
  const double step = 16000 * TWO_PI / 44100;
  float peak = 0.0f;
  for (std::uint64_t i = 0; i < burst_length(44100); ++i) {
    const double before = g->phase;
    peak = std::max(peak, std::fabs(next_sample(*g)));
    double expected = before + step;
    if (expected >= TWO_PI) expected -= TWO_PI;
    ASSERT_EQ(g->phase, expected);
    ASSERT_LT(g->phase, TWO_PI);
  }
  EXPECT_LE(peak, static_cast<float>(HEADROOM));
  EXPECT_GT(peak, 0.9999f);
}

TEST(Generator, RingWrapsAndRestartInMidFadeBeginsAFreshFadeIn) {
  auto tone = make_tone_state(RATE);
  auto g = tone->lock();
  g->write_index = RING_SIZE - 1;
  next_sample(*g);
  EXPECT_EQ(g->write_index, 0u);

  restart_burst(*g, 1000, 0.5);
  for (std::uint64_t i = 0; i < burst_length(RATE) - 6000; ++i) next_sample(*g);  // in fade-out
  restart_burst(*g, 250, 0.01);
  EXPECT_EQ(g->write_index, 0u);
  for (float slot : g->capture) ASSERT_EQ(slot, 0.0f);
  EXPECT_EQ(next_sample(*g), 0.0f);
  const double phase = g->phase;
  const float second = next_sample(*g);
  // E = 1: -160 dB + 160/R dB, scaled by the new gain.
  const double expected_env = std::pow(10.0, ((1.0 / 24000.0) * 160.0 - 160.0) / 20.0);
  EXPECT_EQ(second, static_cast<float>(expected_env * (0.01 * HEADROOM) * std::sin(phase)));
  EXPECT_EQ(g->capture[1], second);
}

TEST(SharedTone, ExceptionWhileLockedMakesRecordUnusable) {
  auto tone = make_tone_state(RATE);
  {
    auto g = tone->lock();
    EXPECT_TRUE(g.usable());
  }
  EXPECT_TRUE(tone->lock().usable());  // a normal release keeps it usable
  testing::make_unusable(tone);  // its holder fails inside the lock
  EXPECT_FALSE(tone->lock().usable());
}

}  // namespace
}  // namespace tonmira::tone
