#include "shell/window.h"

#include <memory>
#include <utility>

#include "ui/focus_mark.h"
#include "ui/layout.h"
#include "ui/level_guard.h"
#include "ui/scroll_stepping.h"
#include "ui/titles.h"
#include "ui/tone_controls.h"
#include "ui/waveform_view.h"
#include "util/glib_ptr.h"

namespace tonmira::shell {

namespace {

// Never released while the process runs: the timer is never removed, and
// its binding carries the last reference to the stream, inside the watch.
struct RedrawBinding {
  GRef<GtkWidget> view;
  OutputWatch watch;
};

// The view's words are set here rather than in its draw, which a window
// that is not shown never gets: right after the watch's look, they follow
// what it marked.
gboolean redraw_tick(gpointer data) {
  auto* binding = static_cast<RedrawBinding*>(data);
  binding->watch.tick(g_get_monotonic_time());
  ui::describe_waveform(binding->view.get(), binding->watch.tone());
  gtk_widget_queue_draw(binding->view.get());
  return G_SOURCE_CONTINUE;
}

void release_redraw_binding(gpointer data) { delete static_cast<RedrawBinding*>(data); }

}  // namespace

GtkWindow* assemble_main_window(GtkApplication* app, const tone::ToneRef& tone,
                                StreamHolder stream, std::uint32_t stream_rate,
                                Reopen reopen) {
  // The toplevel list owns the window; the activation keeps no reference.
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(app));
  gtk_window_set_title(window, ui::first_title(stream_rate).c_str());

  // Every start value is set inside build_layout, before any handler is
  // connected, so assembling runs none of them.
  const ui::WindowWidgets widgets = ui::build_layout(window);
  ui::attach_waveform_view(widgets, tone);
  ui::attach_tone_controls(widgets, tone, window);
  ui::attach_scroll_stepping(widgets);
  ui::attach_level_guard(widgets);
  ui::attach_focus_marks(widgets);

  // The timer outlives the window.
  auto shown = [window = GWeak<GtkWindow>(window), stream_rate](bool playing) {
    if (auto w = window.get()) ui::show_output_state(w.get(), playing, stream_rate);
  };
  auto binding = std::make_unique<RedrawBinding>(RedrawBinding{
      widgets.waveform_area, OutputWatch(std::move(stream), std::move(reopen), tone, shown)});
  g_timeout_add_full(G_PRIORITY_DEFAULT, ui::REDRAW_INTERVAL_MS, redraw_tick, binding.release(),
                     release_redraw_binding);

  gtk_widget_show_all(GTK_WIDGET(window));
  return window;
}

}  // namespace tonmira::shell
