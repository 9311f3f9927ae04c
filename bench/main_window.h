// The main window as the program assembles it, on no stream, for the
// benches that run the real handlers. Needs GTK initialised on a display.
#pragma once

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "column.h"
#include "shell/window.h"
#include "support/widget_tree.h"
#include "tone/tone_state.h"
#include "util/glib_ptr.h"

namespace tonmira::bench {

inline constexpr std::uint32_t WINDOW_RATE = 192000;

struct MainWindow {
  GtkApplication* app = nullptr;
  tone::ToneRef tone;
  GtkWindow* window = nullptr;
  GtkRange* slider = nullptr;  // the 1000 Hz column's
  GtkLabel* label = nullptr;   // above it
  GtkWidget* area = nullptr;   // the view

  MainWindow() = default;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow() {
    if (window) gtk_widget_destroy(GTK_WIDGET(window));
    if (app) g_object_unref(app);
  }
};

// Lets GTK do what the main loop would do between two events: layout,
// the queued redraws and the X traffic.
inline void settle() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  gdk_display_sync(gdk_display_get_default());
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

inline gboolean count_draw(GtkWidget*, cairo_t*, gpointer drawn) {
  ++*static_cast<int*>(drawn);
  return FALSE;
}

// Builds the window and waits for its first draw; false, with a line on
// stderr, if it cannot.
inline bool open_main_window(MainWindow& w, const char* app_id) {
  w.app = gtk_application_new(app_id, G_APPLICATION_NON_UNIQUE);
  GError* error = nullptr;
  const bool registered = g_application_register(G_APPLICATION(w.app), nullptr, &error);
  const GUniquePtr<GError> owned(error);
  if (!registered) {
    std::fprintf(stderr, "cannot register the application: %s\n", owned ? owned->message : "");
    return false;
  }
  w.tone = tone::make_tone_state(WINDOW_RATE);
  w.window = shell::assemble_main_window(w.app, w.tone, nullptr, WINDOW_RATE);
  w.slider = testing::column_slider(w.window, COLUMN_1000_HZ);
  w.label = GTK_LABEL(gtk_grid_get_child_at(
      GTK_GRID(testing::find_widget(GTK_WIDGET(w.window), GTK_TYPE_GRID)), COLUMN_1000_HZ, 0));
  w.area = testing::find_widget(GTK_WIDGET(w.window), GTK_TYPE_DRAWING_AREA);
  int drawn = 0;
  const gulong id = g_signal_connect_after(w.area, "draw", G_CALLBACK(count_draw), &drawn);
  const gint64 deadline = g_get_monotonic_time() + 10'000'000;
  while (drawn == 0 && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_signal_handler_disconnect(w.area, id);
  if (drawn == 0) {
    std::fprintf(stderr, "the window was never drawn\n");
    return false;
  }
  settle();
  return true;
}

// A bench program's main: runs the registered benchmarks with `slot` on the
// window while they run. Without a display the window is left out, and the
// program fails if `needs_window`; the benchmarks see a null slot.
inline int run_with_window(int argc, char** argv, const char* app_id, MainWindow*& slot,
                           bool needs_window) {
  const bool display = gtk_init_check(&argc, &argv);
  if (!display && needs_window) {
    std::fprintf(stderr, "%s needs an X display: run it under tests/app/own-display.sh\n", argv[0]);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::unique_ptr<MainWindow> window;
  if (display) {
    window = std::make_unique<MainWindow>();
    if (!open_main_window(*window, app_id)) return 1;
    slot = window.get();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  slot = nullptr;
  return 0;
}

}  // namespace tonmira::bench
