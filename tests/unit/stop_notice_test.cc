// The stopped output's notice: words chosen by the error's code alone, the
// library's text kept in brackets, and the retry as the watch gives it.
#include "ui/stop_notice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace tonmira::ui {
namespace {

// Sets the code and the text independently of each other, so a case can pair a code with a text
// that belongs to another error, as EIO with "No such device".
tone::OutputStatus stopped(int code, const char* text, std::uint32_t retry_seconds) {
  tone::OutputStatus s;
  s.error_code = code;
  s.error.text(text);
  s.retry_seconds = retry_seconds;
  return s;
}

TEST(StopNotice, WordsFollowTheCodeAndKeepTheLibrarysText) {
  // Openings that several rows share: EPIPE and ECONNRESET both expect the server's, while EIO, 0
  // and -EPIPE expect the general one.
  const std::string server = "The sound server closed the connection";
  const std::string gone = "The device went away";
  const std::string general = "The sound system reported an error";
  const struct {
    // The sign counts: EPIPE gets the sound server's words, but -EPIPE gets the general ones, so a
    // negated errno stored as the code loses its specific advice.
    int code;
    const char* text;  // as the library gives it, in any language
    // A text with brackets of its own is still wrapped whole, so that row ends in two closing
    // brackets.
    std::string what;
    // Only the part after the retry sentence, which the loop puts in front for every row.
    const char* advice;
  } cases[] = {
      {EPIPE, "Broken pipe", server + " (Broken pipe)", "Check that the sound server is running."},
      {EPIPE, "Daten\xc3\xbc" "bergabe unterbrochen (broken pipe)",
       server + " (Daten\xc3\xbc" "bergabe unterbrochen (broken pipe))",
       "Check that the sound server is running."},
      {ECONNRESET, "Connection reset by peer", server + " (Connection reset by peer)",
       "Check that the sound server is running."},
      {ENODEV, "No such device", gone + " (No such device)", "Check that the device is plugged in."},
      {EBUSY, "Device or resource busy", "The device is busy (Device or resource busy)",
       "Check that no other program holds the device."},
      {ESTRPIPE, "Streams pipe error", "The system suspended the device (Streams pipe error)",
       "It plays again once the system wakes it."},
      // A text that names a known error does not choose its words.
      {EIO, "No such device", general + " (No such device)",
       "Check that the sound server is running, or that the device is plugged in."},
      {0, "", general, "Check that the sound server is running, or that the device is plugged in."},
      {-EPIPE, "Broken pipe", general + " (Broken pipe)",
       "Check that the sound server is running, or that the device is plugged in."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // The interval stays at 1 so that only code and text vary here.
    StopNotice n = stop_notice(stopped(c.code, c.text, 1));
    EXPECT_EQ(n.what.c_str(), c.what);
    EXPECT_EQ(n.next.c_str(), std::string("Trying again every second. ") + c.advice);
  }
}

TEST(StopNotice, RetryLineGivesTheIntervalAsItIs) {
  // The code stays ENODEV, which keeps the advice constant while the interval varies: 1 is worded
  // without a number, 2 and 32 are printed as numbers, and 0 drops the whole retry sentence.
  const struct {
    std::uint32_t seconds;
    std::string next;
  } cases[] = {
      {1, "Trying again every second. Check that the device is plugged in."},
      {2, "Trying again every 2 seconds. Check that the device is plugged in."},
      {32, "Trying again every 32 seconds. Check that the device is plugged in."},
      {0, "Check that the device is plugged in."},  // not tried again: only the advice
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    // The notice is a temporary that lives until the comparison ends, and the std::string on the
    // other side makes it compare characters, not pointers.
    EXPECT_EQ(stop_notice(stopped(ENODEV, "No such device", c.seconds)).next.c_str(), c.next);
  }
}

}  // namespace
}  // namespace tonmira::ui
