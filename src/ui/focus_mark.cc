#include "ui/focus_mark.h"

#include <memory>
#include <string>

#include "util/glib_ptr.h"

namespace tonmira::ui {

namespace {

// Adwaita's ring is 1 px, dashed, at 30 % of the text colour: under 2:1
// against the window. The selection colour is above 3:1 on both Adwaita's
// light and dark backgrounds.
std::string focus_css() {
  return std::string("scale trough { outline: 2px solid @theme_selected_bg_color; "
                     "outline-offset: 2px; }\nlabel.") +
         FOCUSED_COLUMN_CLASS + " { box-shadow: inset 0 -3px @theme_selected_bg_color; }\n";
}

// The column label, kept on its slider.
constexpr const char* LABEL_KEY = "tonmira-column-label";

void style(GtkWidget* widget, GtkCssProvider* css) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The label is marked when GTK shows the slider's ring: while it has focus
// and the window shows focus, which GTK turns on at the first key press.
void mark_label_of(GtkWidget* slider) {
  const auto* label =
      static_cast<const GRef<GtkWidget>*>(g_object_get_data(G_OBJECT(slider), LABEL_KEY));
  if (label == nullptr) return;
  GtkStyleContext* context = gtk_widget_get_style_context(label->get());
  if (gtk_widget_has_visible_focus(slider)) {
    gtk_style_context_add_class(context, FOCUSED_COLUMN_CLASS);
  } else {
    gtk_style_context_remove_class(context, FOCUSED_COLUMN_CLASS);
  }
}

gboolean on_attenuation_focus_change(GtkWidget* slider, GdkEventFocus*, gpointer) {
  mark_label_of(slider);
  return FALSE;
}

void on_window_focus_visible(GtkWindow* window, GParamSpec*, gpointer) {
  if (GtkWidget* focus = gtk_window_get_focus(window)) mark_label_of(focus);
}

void release_label(gpointer label) { delete static_cast<GRef<GtkWidget>*>(label); }

}  // namespace

void attach_focus_marks(const WindowWidgets& widgets) {
  auto css = GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), focus_css().c_str(), -1, nullptr);
  style(widgets.time_window_slider.get(), css.get());
  for (std::size_t i = 0; i < COLUMN_COUNT; ++i) {
    GtkWidget* slider = widgets.attenuation_sliders[i].get();
    style(slider, css.get());
    style(widgets.column_labels[i].get(), css.get());
    g_object_set_data_full(G_OBJECT(slider), LABEL_KEY,
                           std::make_unique<GRef<GtkWidget>>(widgets.column_labels[i]).release(),
                           release_label);
    for (const char* signal : {"focus-in-event", "focus-out-event"}) {
      g_signal_connect(slider, signal, G_CALLBACK(on_attenuation_focus_change), nullptr);
    }
  }
  GtkWidget* window = gtk_widget_get_toplevel(widgets.time_window_slider.get());
  if (GTK_IS_WINDOW(window)) {
    g_signal_connect(window, "notify::focus-visible", G_CALLBACK(on_window_focus_visible),
                     nullptr);
  }
}

}  // namespace tonmira::ui
