#include "ui/level_guard.h"

#include <algorithm>
#include <optional>

#include "util/glib_ptr.h"

namespace tonmira {

// GTK's type, so its deleter lives beside its one use.
template <>
struct GFree<GtkWidgetPath> {
  void operator()(GtkWidgetPath* p) const { gtk_widget_path_unref(p); }
};

namespace ui {

namespace {

// The event's position along the slider, from the slider's own origin; none
// when the event came through a window that is not the widget's own.
std::optional<double> position_along(GtkWidget* widget, GdkWindow* window, double x, double y) {
  GdkWindow* target = gtk_widget_get_window(widget);
  while (window != nullptr && window != target) {
    gdk_window_coords_to_parent(window, x, y, &x, &y);
    window = gdk_window_get_parent(window);
  }
  if (window == nullptr) return std::nullopt;
  if (!gtk_widget_get_has_window(widget)) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    x -= allocation.x;
    y -= allocation.y;
  }
  const bool vertical = gtk_orientable_get_orientation(GTK_ORIENTABLE(widget)) ==
                        GTK_ORIENTATION_VERTICAL;
  return vertical ? y : x;
}

// The knob's margins as the theme sets them, read from a style of its own:
// GTK keeps the knob's style node private.
GtkBorder knob_margin(GtkWidget* widget) {
  const GUniquePtr<GtkWidgetPath> path(gtk_widget_path_copy(gtk_widget_get_path(widget)));
  for (const char* node : {"contents", "trough", "slider"}) {
    gtk_widget_path_iter_set_object_name(
        path.get(), gtk_widget_path_append_type(path.get(), G_TYPE_NONE), node);
  }
  auto style = GRef<GtkStyleContext>::adopt(gtk_style_context_new());
  gtk_style_context_set_screen(style.get(), gtk_widget_get_screen(widget));
  gtk_style_context_set_path(style.get(), path.get());  // takes a copy
  GtkBorder margin{};
  gtk_style_context_get_margin(style.get(), gtk_style_context_get_state(style.get()), &margin);
  return margin;
}

struct Extent {
  double start, end;
};

// The knob as GTK hit-tests it: its border box. GTK gives only its margin
// box, which themes shrink with negative margins (Adwaita's is 2 px long
// for a 20 px knob).
Extent knob_extent(GtkRange* range) {
  int start = 0, end = 0;
  gtk_range_get_slider_range(range, &start, &end);
  const GtkBorder margin = knob_margin(GTK_WIDGET(range));
  const bool vertical = gtk_orientable_get_orientation(GTK_ORIENTABLE(range)) ==
                        GTK_ORIENTATION_VERTICAL;
  const int before = vertical ? margin.top : margin.left;
  const int after = vertical ? margin.bottom : margin.right;
  return {static_cast<double>(start + before), static_cast<double>(end - after)};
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

// "change-value": a keyboard move to louder is cut to one page; Home is
// therefore a Page Down. A jump (a drag of the knob) is the hand's own.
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

// "button-press-event" and "touch-event": a press in the trough, with any
// button, moves one page towards it, and GTK never sees it; a press on the
// knob is left to GTK, which starts a drag.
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
  const std::optional<double> at = position_along(slider, event->any.window, x, y);
  if (!at) return FALSE;

  GtkRange* range = GTK_RANGE(slider);
  GdkRectangle trough;
  gtk_range_get_range_rect(range, &trough);
  const bool vertical = gtk_orientable_get_orientation(GTK_ORIENTABLE(range)) ==
                        GTK_ORIENTATION_VERTICAL;
  const double trough_start = vertical ? trough.y : trough.x;
  const double trough_end = trough_start + (vertical ? trough.height : trough.width);
  // Beside the trough GTK does nothing with a press, and on the knob it
  // starts a drag.
  if (*at < trough_start || *at >= trough_end) return FALSE;
  const Extent knob = knob_extent(range);
  if (*at >= knob.start && *at < knob.end) return FALSE;

  if (gtk_widget_get_can_focus(slider)) gtk_widget_grab_focus(slider);
  gtk_range_set_value(range, page_towards(range, *at < knob.start));
  return TRUE;
}

}  // namespace

void attach_level_guard(const WindowWidgets& widgets) {
  for (const auto& slider : widgets.attenuation_sliders) {
    g_signal_connect(slider.get(), "change-value", G_CALLBACK(on_attenuation_change_value),
                     nullptr);
    g_signal_connect(slider.get(), "button-press-event", G_CALLBACK(on_attenuation_press),
                     nullptr);
    g_signal_connect(slider.get(), "touch-event", G_CALLBACK(on_attenuation_press), nullptr);
  }
}

}  // namespace ui
}  // namespace tonmira
