// What the UI thread last learned of the output stream: why it stopped,
// and whether the burst met a dropout. Whether it plays at all is the
// record's (ToneState::output_stopped), since a burst's start depends on
// it; this part neither the generator nor the stream thread ever reads, so
// it lives outside the record's lock (SharedTone::output_status).
#pragma once

#include <cstdint>

#include "util/fixed_text.h"

namespace tonmira::tone {

// The sound library's text for an error, cut to this size.
using ErrorText = FixedText<255>;

struct OutputStatus {
  int error_code = 0;               // why it last stopped: an errno value
  ErrorText error;                  // the sound library's text for it
  std::uint32_t retry_seconds = 0;  // how often the output is tried again; 0: never
  bool dropout = false;             // the device ran dry during this burst
};

}  // namespace tonmira::tone
