// The selection proper, on ranges already read: what choose_output_config
// reports on, and what the selection fuzzer checks against its rules.
#pragma once

#include <span>

#include "audio/output.h"
#include "tone/output_config.h"
#include "util/result.h"

namespace tonmira::tone {

// The most preferred configuration the ranges offer, or the error that
// none offers a preferred rate. Prints nothing.
[[nodiscard]] Result<OutputChoice> select_output_config(
    std::span<const audio::SupportedRange> ranges);

}  // namespace tonmira::tone
