// How a sound server lists the stream: the name and icon by which a user
// finds it in the desktop's sound settings, what it plays, and the role by
// which the server's policy treats it. The servers' ALSA plugins take these
// from the environment when the device opens.
#pragma once

#include <string_view>

namespace tonmira::audio {

struct StreamIdentity {
  std::string_view name;   // the application's
  std::string_view icon;   // an icon name, as a desktop file's Icon=
  std::string_view media;  // what it plays, beside the name; PipeWire's plugin only
  std::string_view role;   // a media role, as the servers define them
};

// Sets the environment that both plugins read; any of these properties that
// the user's environment already gives keeps the user's value. setenv is
// not thread-safe: call this in main, before anything starts a thread.
void name_stream(const StreamIdentity& identity);

}  // namespace tonmira::audio
