#include "ui/scroll_stepping.h"

#include <algorithm>
#include <memory>

#include "ui/slider_values.h"

namespace tonmira::ui {

namespace {

// -1, +1, or 0 for an event left to the toolkit.
int direction_of(const GdkEventScroll& event) {
  switch (event.direction) {
    case GDK_SCROLL_UP:
      return -1;
    case GDK_SCROLL_DOWN:
      return 1;
    case GDK_SCROLL_SMOOTH:
      // The comparisons are false for NaN, which is therefore left alone.
      if (event.delta_y < 0.0) return -1;
      if (event.delta_y > 0.0) return 1;
      return 0;
    default:
      return 0;
  }
}

gboolean step_slider(const GdkEventScroll* event, gpointer data, const SliderValues& values) {
  const int direction = direction_of(*event);
  if (direction == 0) return FALSE;
  GtkRange* range = GTK_RANGE(static_cast<const GRef<GtkWidget>*>(data)->get());
  // The plain sum, not snapped to the step: 0.5 + 0.001 stays just that.
  const double next = gtk_range_get_value(range) + direction * values.step;
  gtk_range_set_value(range, std::clamp(next, values.lowest, values.highest));
  return TRUE;
}

void release(gpointer data, GClosure*) { delete static_cast<GRef<GtkWidget>*>(data); }

void connect(const GRef<GtkWidget>& slider, GCallback handler) {
  g_signal_connect_data(slider.get(), "scroll-event", handler,
                        std::make_unique<GRef<GtkWidget>>(slider).release(), release,
                        GConnectFlags{});
}

// Up lowers, down raises, whatever the slider's inversion; a smooth scroll
// counts by the sign of its vertical delta only. TRUE when handled.
gboolean on_attenuation_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  return step_slider(event, data, ATTENUATION_SLIDER);
}

gboolean on_time_window_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  return step_slider(event, data, TIME_WINDOW_SLIDER);
}

}  // namespace

void attach_scroll_stepping(const WindowWidgets& widgets) {
  connect(widgets.time_window_slider, G_CALLBACK(on_time_window_scroll));
  for (const auto& slider : widgets.attenuation_sliders) {
    connect(slider, G_CALLBACK(on_attenuation_scroll));
  }
}

}  // namespace tonmira::ui
