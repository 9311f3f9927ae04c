// Text built without allocating: cut to its buffer, numbers in the C
// locale or left out whole, and the view's joined texts never cut.
#include "util/fixed_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "tone/output_status.h"
#include "ui/waveform_snapshot.h"
#include "ui/waveform_texts.h"

namespace tonmira {
namespace {

TEST(FixedText, CutsTextToItsRoomAndLeavesOutANumberThatDoesNotFit) {
  FixedText<8> t;
  t.text("abc").integer(-42);
  EXPECT_STREQ(t.c_str(), "abc-42");
  t.integer(12345);  // 5 digits, 2 left: left out whole, never half written
  EXPECT_STREQ(t.c_str(), "abc-42");
  t.fixed(1.5, 1);  // "1.5" needs 3
  EXPECT_STREQ(t.c_str(), "abc-42");
  t.text("xyz");
  EXPECT_STREQ(t.c_str(), "abc-42xy");
  EXPECT_EQ(t.size(), 8u);
  EXPECT_EQ(t.view(), "abc-42xy");

  t.clear().fixed(0.5, 3).text(" ").integer(std::numeric_limits<std::uint32_t>::max());
  EXPECT_STREQ(t.c_str(), "0.500 ");
}

TEST(FixedText, EqualsByContentAlone) {
  FixedText<16> a, b;
  a.text("long text").clear().text("x");
  b.text("x");
  EXPECT_EQ(a, b);
  b.text("y");
  EXPECT_NE(a, b);
}

// The longest notice there can be: a library text at full length, the
// longest retry. The description and the layer's key must hold all of it,
// or two notices that differ at their ends would share a key.
TEST(WaveformTextsRoom, LongestNoticeIsDescribedAndKeyedWhole) {
  ui::WaveformSnapshot snap;
  snap.frequency_hz = std::numeric_limits<std::int32_t>::min();
  snap.sample_rate = std::numeric_limits<std::uint32_t>::max();
  snap.time_window = 0.001;
  snap.output_stopped = true;
  snap.output.error_code = 0;  // the general words, the longest
  const std::string error(tone::ErrorText::capacity, 'e');
  snap.output.error.text(error);
  snap.output.retry_seconds = std::numeric_limits<std::uint32_t>::max();
  const ui::WaveformTexts texts(snap, 0.123456789, 12345.678);

  const std::string advice =
      "Check that the sound server is running, or that the device is plugged in.";
  const std::string description(texts.describe().view());
  EXPECT_NE(description.find("(" + error + ")"), std::string::npos) << description;
  EXPECT_TRUE(description.ends_with("Trying again every 4294967295 seconds. " + advice))
      << description;
  const std::string key(texts.key().view());
  EXPECT_TRUE(key.ends_with("(" + error + ")\nTrying again every 4294967295 seconds. " + advice))
      << key;
}

}  // namespace
}  // namespace tonmira
