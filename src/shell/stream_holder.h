// The running output stream, shared with an atomic count. The redraw timer
// carries the last reference, so the stream plays until the process ends.
#pragma once

#include <memory>

#include "audio/output.h"

namespace tonmira::shell {

using StreamHolder = std::shared_ptr<audio::OutputStream>;

}  // namespace tonmira::shell
