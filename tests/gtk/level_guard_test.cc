// The level guard: no key binding of the sliders and no press in a trough
// makes a column more than one page louder; drags and set values pass.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/level_guard.h"
#include "ui_harness.h"

namespace tonmira::testing {
namespace {

// A shown window whose sliders have GTK's own press handling.
class Slider : public ::testing::Test {
 protected:
  Slider() {
    gtk_widget_show_all(GTK_WIDGET(h.window));
    while (gtk_events_pending()) gtk_main_iteration();
  }

  GtkRange* column() const { return h.slider(16); }
  double value() const { return gtk_range_get_value(column()); }
  // The knob moves at the next layout, which comes before any event.
  void settle_at(double value) {
    gtk_range_set_value(column(), value);
    gtk_test_widget_wait_for_draw(GTK_WIDGET(h.window));
  }

  // A press as X delivers it: through the slider's own input window, at y
  // in the widget's coordinates.
  EventPtr press(GdkEventType type, double y) {
    GtkWidget* widget = GTK_WIDGET(column());
    GdkWindow* input = nullptr;
    GList* windows = gdk_window_peek_children(gtk_widget_get_window(widget));
    for (GList* l = windows; l; l = l->next) {
      gpointer owner = nullptr;
      gdk_window_get_user_data(GDK_WINDOW(l->data), &owner);
      if (owner == widget) input = GDK_WINDOW(l->data);
    }
    EXPECT_NE(input, nullptr);
    int input_x = 0, input_y = 0;
    gdk_window_get_position(input, &input_x, &input_y);
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);

    EventPtr event(gdk_event_new(type));
    event->any.window = GDK_WINDOW(g_object_ref(input));
    const double x = a.x + a.width / 2.0 - input_x;
    if (type == GDK_TOUCH_BEGIN || type == GDK_TOUCH_END) {
      event->touch.x = x;
      event->touch.y = a.y + y - input_y;
    } else {
      event->button.x = x;
      event->button.y = a.y + y - input_y;
      event->button.button = 1;
    }
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    gdk_event_set_device(event.get(), gdk_seat_get_pointer(seat));
    return event;
  }

  // The knob's middle and the trough's ends, from the widget's origin.
  struct Geometry {
    double top, knob, bottom;
  };
  Geometry geometry() {
    gtk_test_widget_wait_for_draw(GTK_WIDGET(h.window));  // the knob where the value is
    int start = 0, end = 0;
    gtk_range_get_slider_range(column(), &start, &end);
    GdkRectangle trough;
    gtk_range_get_range_rect(column(), &trough);
    return {trough.y + 2.0, (start + end) / 2.0, trough.y + trough.height - 2.0};
  }

  Harness h{Harness::Handlers::controls_and_scroll};
};

class LevelGuard : public Slider {
 protected:
  LevelGuard() { ui::attach_level_guard(h.widgets); }
};

// The guard lets GTK have exactly the presses that GTK takes for the knob:
// one more pixel, and a click there would warp; one fewer, and the knob
// could not be dragged by its edge. Each pixel waits for two draws, so each
// value is a case of its own, and the values run side by side.
class KnobSweep : public LevelGuard, public ::testing::WithParamInterface<double> {};

TEST_P(KnobSweep, TheGuardFindsTheKnobWhereGtkDoes) {
  const double value = GetParam();
  GtkWidget* widget = GTK_WIDGET(column());
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  const guint press_signal = g_signal_lookup("button-press-event", GTK_TYPE_WIDGET);
  int on_knob = 0;
  for (int y = 0; y < a.height; ++y) {
    settle_at(value);
    EventPtr event = press(GDK_BUTTON_PRESS, y + 0.5);
    const bool guard_leaves_it = !taken_by_handlers(GTK_WIDGET(column()), event.get());
    settle_at(value);

    // GTK alone, the guard held back.
    g_signal_handlers_block_matched(widget, G_SIGNAL_MATCH_ID, press_signal, 0, nullptr, nullptr,
                                    nullptr);
    gtk_main_do_event(event.get());
    g_signal_handlers_unblock_matched(widget, G_SIGNAL_MATCH_ID, press_signal, 0, nullptr,
                                      nullptr, nullptr);
    EventPtr release = press(GDK_BUTTON_RELEASE, y + 0.5);
    gtk_main_do_event(release.get());
    while (gtk_events_pending()) gtk_main_iteration();
    const bool gtk_drags = gtk_range_get_value(column()) == value;
    EXPECT_EQ(guard_leaves_it, gtk_drags) << "at " << value << " dB, y = " << y;
    on_knob += guard_leaves_it;
  }
  EXPECT_GT(on_knob, 10);  // a knob of some size
}

// The middle of the range and both ends, where the knob meets the trough's.
INSTANTIATE_TEST_SUITE_P(LevelGuard, KnobSweep, ::testing::Values(40.0, 0.0, 120.0));

TEST_F(LevelGuard, NoKeyMakesAColumnMoreThanAPageLouder) {
  const std::vector<guint> keys = {
      GDK_KEY_Home,    GDK_KEY_KP_Home,      GDK_KEY_End,          GDK_KEY_KP_End,
      GDK_KEY_Page_Up, GDK_KEY_Page_Down,    GDK_KEY_KP_Page_Up,   GDK_KEY_KP_Page_Down,
      GDK_KEY_Up,      GDK_KEY_Down,         GDK_KEY_Left,         GDK_KEY_Right,
      GDK_KEY_KP_Up,   GDK_KEY_KP_Down,      GDK_KEY_KP_Left,      GDK_KEY_KP_Right,
      GDK_KEY_plus,    GDK_KEY_minus,        GDK_KEY_KP_Add,       GDK_KEY_KP_Subtract,
  };
  const std::vector<GdkModifierType> modifiers = {
      GdkModifierType{}, GDK_CONTROL_MASK, GDK_SHIFT_MASK,
      static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK), GDK_MOD1_MASK};
  for (guint key : keys) {
    for (GdkModifierType mods : modifiers) {
      SCOPED_TRACE(std::string(gdk_keyval_name(key)) + " with modifiers " +
                   std::to_string(mods));
      gtk_range_set_value(column(), 120.0);
      gtk_bindings_activate(G_OBJECT(column()), key, mods);
      EXPECT_GE(value(), 110.0);
    }
  }
}

struct KeyMove {
  const char* name;
  guint key;
  double from, to;
};

TEST_F(LevelGuard, HomeIsAPageDownAndTheOtherKeysKeepTheirMoves) {
  const std::vector<KeyMove> moves = {
      {"Home, from the quiet end", GDK_KEY_Home, 120, 110},
      {"Home", GDK_KEY_Home, 40, 30},
      {"Home, within a page of full scale", GDK_KEY_Home, 4, 0},
      {"keypad Home", GDK_KEY_KP_Home, 40, 30},
      {"End, to the quiet end", GDK_KEY_End, 0, 120},
      {"Page Down", GDK_KEY_Page_Down, 40, 30},
      {"Page Up", GDK_KEY_Page_Up, 40, 50},
      {"Down", GDK_KEY_Down, 40, 39},
      {"Up", GDK_KEY_Up, 40, 41},
  };
  for (const KeyMove& m : moves) {
    SCOPED_TRACE(m.name);
    gtk_range_set_value(column(), m.from);
    EXPECT_TRUE(gtk_bindings_activate(G_OBJECT(column()), m.key, GdkModifierType{}));
    EXPECT_EQ(value(), m.to);
  }
  // The restart and the title follow the guarded value, not the key's own.
  gtk_range_set_value(column(), 100.0);
  gtk_bindings_activate(G_OBJECT(column()), GDK_KEY_Home, GdkModifierType{});
  EXPECT_STREQ(h.title(), "GTK3_Tonmira - 1000 Hz @ -90 dB | SR 48000 Hz");
  expect_fresh_burst(h.tone, 1000, std::pow(10.0, -90.0 / 20.0));
}

TEST_F(LevelGuard, APressInTheTroughMovesOnePageTowardsIt) {
  const struct {
    const char* name;
    GdkEventType type;
    bool at_bottom;  // the loud end: the sliders are inverted
    double from, to;
  } presses[] = {
      {"click below the knob", GDK_BUTTON_PRESS, true, 120, 110},
      {"click above the knob", GDK_BUTTON_PRESS, false, 40, 50},
      {"click below, within a page of full scale", GDK_BUTTON_PRESS, true, 6, 0},
      {"tap below the knob", GDK_TOUCH_BEGIN, true, 60, 50},
      {"tap above the knob", GDK_TOUCH_BEGIN, false, 60, 70},
  };
  for (const auto& p : presses) {
    SCOPED_TRACE(p.name);
    gtk_range_set_value(column(), p.from);
    const Geometry g = geometry();
    EventPtr event = press(p.type, p.at_bottom ? g.bottom : g.top);
    EXPECT_TRUE(taken_by_handlers(GTK_WIDGET(column()), event.get()));
    EXPECT_EQ(value(), p.to);
  }
  EXPECT_EQ(gtk_window_get_focus(h.window), GTK_WIDGET(column()));

  // Every button: the press that reaches the slider through GTK.
  for (guint button : {1u, 2u, 3u}) {
    SCOPED_TRACE("button " + std::to_string(button));
    gtk_range_set_value(column(), 120.0);
    EventPtr event = press(GDK_BUTTON_PRESS, geometry().bottom);
    event->button.button = button;
    gtk_main_do_event(event.get());
    EXPECT_EQ(value(), 110.0);
  }
}

TEST_F(LevelGuard, APressOnTheKnobOrADoubleClickMovesNothing) {
  gtk_range_set_value(column(), 60.0);
  EventPtr on_knob = press(GDK_BUTTON_PRESS, geometry().knob);
  EXPECT_FALSE(taken_by_handlers(GTK_WIDGET(column()), on_knob.get()));
  EXPECT_EQ(value(), 60.0);

  for (GdkEventType type : {GDK_2BUTTON_PRESS, GDK_3BUTTON_PRESS}) {
    EventPtr event = press(type, geometry().bottom);
    EXPECT_TRUE(taken_by_handlers(GTK_WIDGET(column()), event.get()));
    EXPECT_EQ(value(), 60.0);
  }
}

TEST_F(LevelGuard, DragsAndSetValuesPassUnchanged) {
  gtk_range_set_value(column(), 120.0);
  gboolean handled = FALSE;
  // What a drag of the knob emits for each motion: the hand's own.
  g_signal_emit_by_name(column(), "change-value", GTK_SCROLL_JUMP, 0.0, &handled);
  EXPECT_EQ(value(), 0.0);
  gtk_range_set_value(column(), 120.0);
  g_signal_emit_by_name(column(), "change-value", GTK_SCROLL_START, 0.0, &handled);
  EXPECT_EQ(value(), 110.0);
  // An assistive technology sets the adjustment: the user's own act.
  gtk_range_set_value(column(), 0.0);
  EXPECT_EQ(value(), 0.0);
}

}  // namespace
}  // namespace tonmira::testing
