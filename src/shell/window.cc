#include "shell/window.h"

#include <memory>
#include <string>
#include <utility>

#include "ui/gref.h"
#include "ui/layout.h"
#include "ui/scroll_stepping.h"
#include "ui/tone_controls.h"
#include "ui/waveform_view.h"

namespace tonmira::shell {

namespace {

// Never released while the process runs: the timer is never removed, and
// its binding carries the last reference to the stream.
struct RedrawBinding {
  ui::GRef<GtkWidget> view;
  StreamHolder stream;
};

gboolean redraw_tick(gpointer data) {
  gtk_widget_queue_draw(static_cast<const RedrawBinding*>(data)->view.get());
  return G_SOURCE_CONTINUE;
}

void release_redraw_binding(gpointer data) { delete static_cast<RedrawBinding*>(data); }

}  // namespace

GtkWindow* assemble_main_window(GtkApplication* app, const tone::ToneRef& tone,
                                StreamHolder stream, std::uint32_t stream_rate) {
  // The toplevel list owns the window; the activation keeps no reference.
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(app));
  const std::string title = "Tonmira — pure-tone audiogram generator by the Tonmira developers"
                            " | Output SR " +
                            std::to_string(stream_rate) + " Hz";
  gtk_window_set_title(window, title.c_str());
  gtk_window_set_default_size(window, 980, 900);
  gtk_container_set_border_width(GTK_CONTAINER(window), 6);

  // Every start value is set inside build_layout, before any handler is
  // connected, so assembling runs none of them.
  const ui::WindowWidgets widgets = ui::build_layout(window);
  ui::attach_waveform_view(widgets, tone);
  ui::attach_tone_controls(widgets, tone, window);
  ui::attach_scroll_stepping(widgets);

  g_timeout_add_full(G_PRIORITY_DEFAULT, 16, redraw_tick,
                     std::make_unique<RedrawBinding>(
                         RedrawBinding{widgets.waveform_area, std::move(stream)})
                         .release(),
                     release_redraw_binding);

  gtk_widget_show_all(GTK_WIDGET(window));
  return window;
}

}  // namespace tonmira::shell
