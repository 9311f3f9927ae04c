#include "ui/direct_paint.h"

#include <gdk/gdkx.h>

namespace tonmira::ui {

namespace {

// GTK 3 paints a widget unbuffered only on a native window.
void make_native(GtkWidget* area, gpointer) {
  gdk_window_ensure_native(gtk_widget_get_window(area));
}

}  // namespace

void paint_unbuffered_on_x11(GtkWidget* area) {
  if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(area))) return;
  // Deprecated for lack of a use on compositing backends; on X11 it is the
  // way to skip the paint buffer, and GTK 3 keeps it working.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_widget_set_double_buffered(area, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  // Each realize makes a new window, which must be native again.
  g_signal_connect(area, "realize", G_CALLBACK(make_native), nullptr);
  if (gtk_widget_get_realized(area)) make_native(area, nullptr);
}

}  // namespace tonmira::ui
