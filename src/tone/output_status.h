// What the UI thread last learned of the output stream. The generator never
// reads it; it lives in the tone record so that the controls and the view,
// which already lock the record, see the same truth.
#pragma once

#include <cstdint>

#include "util/fixed_text.h"

namespace tonmira::tone {

// The sound library's text for an error, cut to this size.
using ErrorText = FixedText<255>;

struct OutputStatus {
  bool stopped = false;
  int error_code = 0;               // why it stopped: an errno value
  ErrorText error;                  // the sound library's text for it
  std::uint32_t retry_seconds = 0;  // how often the output is tried again; 0: never
  bool dropout = false;             // the device ran dry during this burst
};

}  // namespace tonmira::tone
