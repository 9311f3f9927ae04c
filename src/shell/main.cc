#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "audio/alsa_output.h"
#include "audio/stream_identity.h"
#include "shell/activation.h"

int main(int argc, char** argv) {
  tonmira::audio::name_stream({.name = "Tonmira",
                                .icon = tonmira::shell::APPLICATION_ID,
                                .media = "Pure tone",
                                .role = "test"});
  tonmira::audio::silence_library_diagnostics();
  GtkApplication* app = gtk_application_new(tonmira::shell::APPLICATION_ID,
                                            G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect_data(app, "activate", G_CALLBACK(tonmira::shell::on_activate), nullptr,
                        nullptr, GConnectFlags(0));
  g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  // The stream keeps playing until the process ends. Leave without running
  // library destructors and exit handlers underneath its thread.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}
