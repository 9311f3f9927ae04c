// What the view says when the output has stopped, in a listener's words:
// what happened, and what happens next. The words are chosen by the error's
// code, never by the sound library's text, which changes with the locale;
// that text stays beside them in brackets, for a bug report.
#pragma once

#include "tone/tone_state.h"
#include "ui/caption.h"

namespace tonmira::ui {

struct StopWords {
  const char* what;    // what happened, as one sentence without its stop
  const char* advice;  // what the listener can check meanwhile
};

// The words for an errno value; any code not known gives the general words.
StopWords stop_words(int error_code);

// The notice's two lines under its heading: "what (library text)", and how
// often the output is tried again with the advice.
struct StopNotice {
  Caption what;
  Caption next;
};
StopNotice stop_notice(const tone::OutputStatus& output);

}  // namespace tonmira::ui
