// The yardstick for the program's own cost: the same window and widget tree,
// no audio, and a drawing area that only paints its background, redrawn as
// often as the waveform view.
#include <gtk/gtk.h>

#include "ui/layout.h"

namespace {

gboolean paint_background(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_source_rgb(cr, 0.08, 0.08, 0.10);
  cairo_paint(cr);
  return FALSE;
}

gboolean redraw(gpointer area) {
  gtk_widget_queue_draw(static_cast<GtkWidget*>(area));
  return G_SOURCE_CONTINUE;
}

void on_activate(GtkApplication* app, gpointer) {
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(app));
  gtk_window_set_title(window, "Bare window | Output SR 192000 Hz");
  const tonmira::ui::WindowWidgets widgets = tonmira::ui::build_layout(window);
  GtkWidget* area = widgets.waveform_area.get();
  g_signal_connect(area, "draw", G_CALLBACK(paint_background), nullptr);
  // The timer's reference keeps the area alive for the rest of the process.
  g_timeout_add_full(G_PRIORITY_DEFAULT, tonmira::ui::REDRAW_INTERVAL_MS, redraw, g_object_ref(area), g_object_unref);
  gtk_widget_show_all(GTK_WIDGET(window));
}

}  // namespace

int main(int argc, char** argv) {
  GtkApplication* app = gtk_application_new("org.tonmira.BareWindow", G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), nullptr);
  const int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
