// Inside the ALSA layer, for tests: the environment that names the stream,
// worked out from the user's environment without touching the process's.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "audio/stream_identity.h"

namespace tonmira::audio {

struct EnvVariable {
  std::string name;
  std::string value;
};

// Reads a variable as getenv does: null when it is not set.
using EnvLookup = std::function<const char*(const char* name)>;

// The variables to set, each to be overwritten with its value.
std::vector<EnvVariable> identity_environment(const StreamIdentity& identity,
                                              const EnvLookup& lookup);

}  // namespace tonmira::audio
