// Start-up: on "activate", bring up the audio path, then the window. Every
// audio stage comes first, so a failure leaves one line on stderr and no
// half-built window.
#pragma once

#include <gtk/gtk.h>

namespace tonmira::shell {

inline constexpr const char* APPLICATION_ID = "org.tonmira.Tonmira";

// The "activate" handler: ALSA's default device, stdout and stderr.
void on_activate(GtkApplication* app, gpointer);

}  // namespace tonmira::shell
