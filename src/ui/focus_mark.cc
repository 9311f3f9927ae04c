#include "ui/focus_mark.h"

#include <memory>

namespace tonmira::ui {

namespace {

// Adwaita's ring is 1 px, dashed, at 30 % of the text colour: under 2:1
// against the window. The selection colour is above 3:1 on both Adwaita's
// light and dark backgrounds.
constexpr const char* FOCUS_CSS =
    "scale trough { outline: 2px solid @theme_selected_bg_color; outline-offset: 2px; }\n"
    "label.focused-column { box-shadow: inset 0 -3px @theme_selected_bg_color; }\n";

void style(GtkWidget* widget, GtkCssProvider* css) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

gboolean on_attenuation_focus_change(GtkWidget*, GdkEventFocus* event, gpointer label) {
  GtkStyleContext* context =
      gtk_widget_get_style_context(static_cast<const GRef<GtkWidget>*>(label)->get());
  if (event->in) {
    gtk_style_context_add_class(context, FOCUSED_COLUMN_CLASS);
  } else {
    gtk_style_context_remove_class(context, FOCUSED_COLUMN_CLASS);
  }
  return FALSE;
}

void release_label(gpointer label, GClosure*) { delete static_cast<GRef<GtkWidget>*>(label); }

}  // namespace

void attach_focus_marks(const WindowWidgets& widgets) {
  auto css = GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), FOCUS_CSS, -1, nullptr);
  style(widgets.time_window_slider.get(), css.get());
  for (std::size_t i = 0; i < COLUMN_COUNT; ++i) {
    GtkWidget* slider = widgets.attenuation_sliders[i].get();
    style(slider, css.get());
    style(widgets.column_labels[i].get(), css.get());
    for (const char* signal : {"focus-in-event", "focus-out-event"}) {
      g_signal_connect_data(slider, signal, G_CALLBACK(on_attenuation_focus_change),
                            std::make_unique<GRef<GtkWidget>>(widgets.column_labels[i]).release(),
                            release_label, GConnectFlags{});
    }
  }
}

}  // namespace tonmira::ui
