/*
 * Turns an output's status into two lines of text: a switch on the errno value picks a fixed
 * sentence and its advice, and the status adds the library's own text and the retry interval.
 */
#include "ui/stop_notice.h"

#include <cerrno>

namespace tonmira::ui {

namespace {

// Both point to string literals, so a returned copy never dangles.
struct StopWords {
  const char* what;    // one sentence without its stop
  const char* advice;  // a whole sentence
};

StopWords stop_words(int error_code) {
  switch (error_code) {
    // A sound server's plugin loses its connection as a broken pipe, or as
    // the socket's own errors.
    case EPIPE:
    case ECONNRESET:
    case ECONNREFUSED:
    case ENOTCONN:
    case ESHUTDOWN:
      return {"The sound server closed the connection", "Check that the sound server is running."};
    case ENODEV:
    case ENXIO:
      return {"The device went away", "Check that the device is plugged in."};
    case EBUSY:
      return {"The device is busy", "Check that no other program holds the device."};
    case ESTRPIPE:
      return {"The system suspended the device", "It plays again once the system wakes it."};
    default:
      return {"The sound system reported an error",
              "Check that the sound server is running, or that the device is plugged in."};
  }
}

}  // namespace

StopNotice stop_notice(const tone::OutputStatus& output) {
  const StopWords words = stop_words(output.error_code);
  StopNotice notice;
  notice.what.text(words.what);
  // An empty library text leaves no empty brackets behind.
  if (!output.error.empty()) notice.what.text(" (").text(output.error.view()).text(")");
  // One second is worded apart to avoid "every 1 seconds". At 0 no retry is promised and the line
  // is the advice alone.
  if (output.retry_seconds == 1) {
    notice.next.text("Trying again every second. ");
  } else if (output.retry_seconds > 1) {
    notice.next.text("Trying again every ").integer(output.retry_seconds).text(" seconds. ");
  }
  notice.next.text(words.advice);
  return notice;
}

}  // namespace tonmira::ui
