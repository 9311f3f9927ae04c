#include "ui/level_guard.h"

#include <algorithm>
#include <optional>

namespace tonmira::ui {

namespace {

// The event's position along the slider, in the coordinates of the
// widget's window, where gtk_range_get_slider_range gives the knob's; none
// when the event came through a window that is not the widget's own.
std::optional<double> position_in_widget_window(GtkWidget* widget, GdkWindow* window, double x,
                                                double y) {
  GdkWindow* target = gtk_widget_get_window(widget);
  while (window != nullptr && window != target) {
    gdk_window_coords_to_parent(window, x, y, &x, &y);
    window = gdk_window_get_parent(window);
  }
  if (window == nullptr) return std::nullopt;
  const bool vertical = gtk_orientable_get_orientation(GTK_ORIENTABLE(widget)) ==
                        GTK_ORIENTATION_VERTICAL;
  return vertical ? y : x;
}

// The value one page from the current one, towards the given end of the
// trough (the near end has the lower coordinate).
double page_towards(GtkRange* range, bool near_end) {
  GtkAdjustment* adjustment = gtk_range_get_adjustment(range);
  // Inverted, the near end (top of a vertical slider) holds the upper value.
  const bool towards_upper = near_end == static_cast<bool>(gtk_range_get_inverted(range));
  const double page = gtk_adjustment_get_page_increment(adjustment);
  const double next = gtk_adjustment_get_value(adjustment) + (towards_upper ? page : -page);
  return std::clamp(next, gtk_adjustment_get_lower(adjustment),
                    gtk_adjustment_get_upper(adjustment));
}

}  // namespace

gboolean on_attenuation_change_value(GtkRange* slider, GtkScrollType scroll, gdouble value,
                                     gpointer) {
  if (scroll == GTK_SCROLL_JUMP) return FALSE;
  GtkAdjustment* adjustment = gtk_range_get_adjustment(slider);
  const double loudest = gtk_adjustment_get_value(adjustment) -
                         gtk_adjustment_get_page_increment(adjustment);
  if (!(value < loudest)) return FALSE;
  gtk_range_set_value(slider, loudest);
  return TRUE;
}

gboolean on_attenuation_press(GtkWidget* slider, GdkEvent* event, gpointer) {
  double x = 0.0, y = 0.0;
  switch (event->type) {
    case GDK_BUTTON_PRESS:
      x = event->button.x;
      y = event->button.y;
      break;
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
      // The presses of a double click have each moved a page already;
      // GTK must not make a warp of the pair.
      return TRUE;
    case GDK_TOUCH_BEGIN:
      x = event->touch.x;
      y = event->touch.y;
      break;
    default:
      return FALSE;
  }
  const std::optional<double> at = position_in_widget_window(slider, event->any.window, x, y);
  if (!at) return FALSE;

  GtkRange* range = GTK_RANGE(slider);
  int knob_start = 0, knob_end = 0;
  gtk_range_get_slider_range(range, &knob_start, &knob_end);
  if (*at >= knob_start && *at < knob_end) return FALSE;  // a drag begins

  if (gtk_widget_get_can_focus(slider)) gtk_widget_grab_focus(slider);
  gtk_range_set_value(range, page_towards(range, *at < knob_start));
  return TRUE;
}

void attach_level_guard(const WindowWidgets& widgets) {
  for (const auto& slider : widgets.attenuation_sliders) {
    g_signal_connect(slider.get(), "change-value", G_CALLBACK(on_attenuation_change_value),
                     nullptr);
    g_signal_connect(slider.get(), "button-press-event", G_CALLBACK(on_attenuation_press),
                     nullptr);
    g_signal_connect(slider.get(), "touch-event", G_CALLBACK(on_attenuation_press), nullptr);
  }
}

}  // namespace tonmira::ui
