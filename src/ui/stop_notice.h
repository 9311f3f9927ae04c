// What the view says when the output has stopped, in a listener's words:
// what happened, and what happens next. The words are chosen by the error's
// code, never by the sound library's text, which changes with the locale;
// that text stays beside them in brackets, for a bug report.
#pragma once

#include "tone/output_status.h"
#include "util/fixed_text.h"

namespace tonmira::ui {

// The notice's two lines under its heading: what happened, chosen by the
// errno value (any code not known gives the general words) and followed by
// the library's text in brackets; and how often the output is tried again,
// with what the listener can check meanwhile. Each line has room for the
// longest words with the library's whole text.
using NoticeLine = FixedText<tone::ErrorText::capacity + 128>;
struct StopNotice {
  NoticeLine what;
  NoticeLine next;
};
StopNotice stop_notice(const tone::OutputStatus& output);

}  // namespace tonmira::ui
