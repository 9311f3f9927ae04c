// Shared pieces of the in-process window tests: a window with the tree and
// chosen handlers, record snapshots, and synthesised scroll events.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <memory>

#include "support/unusable.h"
#include "tone/tone_state.h"
#include "ui/layout.h"
#include "ui/scroll_stepping.h"
#include "ui/tone_controls.h"
#include "util/glib_ptr.h"

namespace tonmira::testing {

inline constexpr const char* FIRST_TITLE = "first title";

// A registered application of its own, for the tests that assemble the
// program's window; the caller releases it.
inline GtkApplication* registered_application(const char* id) {
  GtkApplication* app = gtk_application_new(id, G_APPLICATION_NON_UNIQUE);
  GError* raw = nullptr;
  const bool registered = g_application_register(G_APPLICATION(app), nullptr, &raw);
  const GUniquePtr<GError> error(raw);
  if (!registered) {
    ADD_FAILURE() << "cannot register " << id << ": " << (error ? error->message : "");
  }
  return app;
}

// A plain toplevel (no application needed) with the tree built into it.
struct Harness {
  enum class Handlers { none, controls, controls_and_scroll };

  explicit Harness(Handlers handlers = Handlers::controls_and_scroll,
                   std::uint32_t rate = 48000)
      : tone(tone::make_tone_state(rate)),
        window(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))),
        widgets(ui::build_layout(window)) {
    gtk_window_set_title(window, FIRST_TITLE);
    if (handlers != Handlers::none) ui::attach_tone_controls(widgets, tone, window);
    if (handlers == Handlers::controls_and_scroll) ui::attach_scroll_stepping(widgets);
  }
  ~Harness() { gtk_widget_destroy(GTK_WIDGET(window)); }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  GtkRange* slider(std::size_t column) const {
    return GTK_RANGE(widgets.attenuation_sliders[column].get());
  }
  GtkRange* time_slider() const { return GTK_RANGE(widgets.time_window_slider.get()); }
  const char* label(std::size_t column) const {
    return gtk_label_get_text(GTK_LABEL(widgets.column_labels[column].get()));
  }
  const char* title() const { return gtk_window_get_title(window); }

  tone::ToneRef tone;
  GtkWindow* window;  // destroyed, not unreffed: GTK owns toplevels
  ui::WindowWidgets widgets;
};

inline tone::ToneState snapshot(const tone::ToneRef& tone) {
  auto guard = tone->lock();
  return *guard;
}

inline void expect_same_record(const tone::ToneState& a, const tone::ToneState& b) {
  EXPECT_EQ(a.capture, b.capture);
  EXPECT_EQ(a.gain, b.gain);
  EXPECT_EQ(a.remaining, b.remaining);
  EXPECT_EQ(a.phase, b.phase);
  EXPECT_EQ(a.write_index, b.write_index);
  EXPECT_EQ(a.time_window, b.time_window);
  EXPECT_EQ(a.frequency_hz, b.frequency_hz);
  EXPECT_EQ(a.sample_rate, b.sample_rate);
  EXPECT_EQ(a.finished, b.finished);
}

// Makes a record look like one in the middle of playing, so that a restart
// shows in every burst field.
inline void play_a_while(const tone::ToneRef& tone, int frames = 5000) {
  auto guard = tone->lock();
  if (guard->finished) tone::restart_burst(*guard, 440, 0.5);
  for (int i = 0; i < frames; ++i) tone::next_sample(*guard);
}

inline void expect_fresh_burst(const tone::ToneRef& tone, std::int32_t hz, double gain) {
  const tone::ToneState s = snapshot(tone);
  EXPECT_EQ(s.frequency_hz, hz);
  EXPECT_DOUBLE_EQ(s.gain, gain);
  EXPECT_EQ(s.phase, 0.0);
  EXPECT_EQ(s.write_index, 0u);
  EXPECT_EQ(s.remaining, tone::burst_length(s.sample_rate));
  EXPECT_FALSE(s.finished);
  EXPECT_EQ(s.capture.size(), tone::RING_SIZE);
  EXPECT_TRUE(std::all_of(s.capture.begin(), s.capture.end(), [](float v) { return v == 0.0f; }));
}

struct EventFree {
  void operator()(GdkEvent* e) const { gdk_event_free(e); }
};
using EventPtr = std::unique_ptr<GdkEvent, EventFree>;

// A scroll event aimed at a realized widget's window.
inline EventPtr scroll_event(GtkWidget* widget, GdkScrollDirection direction,
                             double delta_y = 0.0, double delta_x = 0.0) {
  EventPtr event(gdk_event_new(GDK_SCROLL));
  GdkWindow* window = gtk_widget_get_window(widget);
  event->scroll.window = window ? GDK_WINDOW(g_object_ref(window)) : nullptr;
  event->scroll.direction = direction;
  event->scroll.delta_x = delta_x;
  event->scroll.delta_y = delta_y;
  event->scroll.time = GDK_CURRENT_TIME;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  gdk_event_set_device(event.get(), gdk_seat_get_pointer(seat));
  return event;
}

// Emits an event's signal on `widget` as GTK delivers it, and says whether
// the program's handlers took it. A catcher connected after them ends the
// emission before the widget's own class handler, so that what they leave
// is seen here rather than done by GTK.
inline bool taken_by_handlers(GtkWidget* widget, GdkEvent* event) {
  const char* signal = event->type == GDK_SCROLL        ? "scroll-event"
                       : event->type == GDK_TOUCH_BEGIN ? "touch-event"
                                                        : "button-press-event";
  bool left = false;
  using Catcher = gboolean (*)(GtkWidget*, GdkEvent*, gpointer);
  const Catcher catcher = [](GtkWidget*, GdkEvent*, gpointer reached) -> gboolean {
    *static_cast<bool*>(reached) = true;
    return TRUE;
  };
  const gulong id = g_signal_connect(widget, signal, G_CALLBACK(catcher), &left);
  gboolean handled = FALSE;
  g_signal_emit_by_name(widget, signal, event, &handled);
  g_signal_handler_disconnect(widget, id);
  return !left;
}

}  // namespace tonmira::testing
