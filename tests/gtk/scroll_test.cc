// Scroll stepping: one step per event, by direction or by the sign of a
// smooth vertical delta, clamped to the slider's bounds; a sideways notch
// is GTK's page.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ui/level_guard.h"
#include "ui/slider_values.h"
#include "ui_harness.h"

namespace tonmira::testing {
namespace {

using Handlers = Harness::Handlers;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

class Scroll : public ::testing::Test {
 protected:
  Scroll() {
    gtk_widget_show_all(GTK_WIDGET(h.window));  // realized, so events have a window
  }

  // Through the slider's "scroll-event", with the slider's own scrolling
  // kept out, so that an event the stepping leaves shows as left.
  bool step(GtkRange* slider, GdkScrollDirection direction, double dy = 0.0, double dx = 0.0) {
    GtkWidget* widget = GTK_WIDGET(slider);
    EventPtr event = scroll_event(widget, direction, dy, dx);
    return taken_by_handlers(widget, event.get());
  }

  Harness h;
};

struct Step {
  const char* name;
  bool time_window;
  double start;
  GdkScrollDirection direction;
  double dy, dx;
  bool handled;
  double expected;
};

TEST_F(Scroll, OneStepPerEventWithinBounds) {
  const auto UP = GDK_SCROLL_UP, DOWN = GDK_SCROLL_DOWN, SMOOTH = GDK_SCROLL_SMOOTH;
  const std::vector<Step> steps = {
      {"up lowers", false, 40, UP, 0, 0, true, 39},
      {"down raises", false, 40, DOWN, 0, 0, true, 41},
      {"smooth, small negative", false, 40, SMOOTH, -0.3, 0, true, 39},
      {"smooth, large negative", false, 40, SMOOTH, -5.0, 0, true, 39},
      {"smooth, positive", false, 40, SMOOTH, 0.01, 0, true, 41},
      {"smooth, no vertical delta", false, 40, SMOOTH, 0.0, 2.0, false, 40},
      {"smooth, NaN delta", false, 40, SMOOTH, NaN, 0, false, 40},
      {"left", false, 40, GDK_SCROLL_LEFT, 0, 0, false, 40},
      {"right", false, 40, GDK_SCROLL_RIGHT, 0, 0, false, 40},
      {"down at the top bound", false, 120, DOWN, 0, 0, true, 120},
      {"up at the bottom bound", false, 0, UP, 0, 0, true, 0},
      {"time window down", true, 0.5, DOWN, 0, 0, true, 0.5 + 0.001},
      {"time window up", true, 0.5, UP, 0, 0, true, 0.5 - 0.001},
      {"time window smooth", true, 0.5, SMOOTH, 3.0, 0, true, 0.5 + 0.001},
      {"time window up at 0.001", true, 0.001, UP, 0, 0, true, 0.001},
      {"time window down at 1.0", true, 1.0, DOWN, 0, 0, true, 1.0},
      {"time window left", true, 0.5, GDK_SCROLL_LEFT, 0, 0, false, 0.5},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    GtkRange* slider = s.time_window ? h.time_slider() : h.slider(9);
    gtk_range_set_value(slider, s.start);
    EXPECT_EQ(step(slider, s.direction, s.dy, s.dx), s.handled);
    // Exact: the plain sum, not snapped to the slider's step or digits.
    EXPECT_EQ(gtk_range_get_value(slider), s.expected);
  }
}

TEST_F(Scroll, TenSmallSmoothEventsAreTenSteps) {
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(step(h.slider(2), GDK_SCROLL_SMOOTH, 0.05));
  }
  EXPECT_EQ(gtk_range_get_value(h.slider(2)), 50.0);
}

// Through the signal as GTK delivers it: the connected handler consumes the
// event, so the slider's own wheel handling does not add to the step.
TEST_F(Scroll, ConnectedHandlerStepsAndStartsANewBurst) {
  play_a_while(h.tone);
  GtkWidget* slider = GTK_WIDGET(h.slider(16));
  EventPtr up = scroll_event(slider, GDK_SCROLL_UP);
  gboolean handled = FALSE;
  g_signal_emit_by_name(slider, "scroll-event", &up->scroll, &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(gtk_range_get_value(h.slider(16)), 39.0);
  EXPECT_STREQ(h.label(16), "1000\n-39 dB");
  EXPECT_STREQ(h.title(), "GTK3_Tonmira - 1000 Hz @ -39 dB | SR 48000 Hz");
  expect_fresh_burst(h.tone, 1000, std::pow(10.0, -39.0 / 20.0));

  GtkWidget* time_slider = GTK_WIDGET(h.time_slider());
  EventPtr down = scroll_event(time_slider, GDK_SCROLL_SMOOTH, 0.2);
  handled = FALSE;
  g_signal_emit_by_name(time_slider, "scroll-event", &down->scroll, &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(snapshot(h.tone).time_window, 0.5 + 0.001);
}

// A tilted wheel's notch is left to GTK, which moves a vertical slider by
// its page, uninverted: left lowers the value, so an attenuation slider
// plays a page louder. Emitted with nothing caught and the window's level
// guard attached, so that the slider ends where the program's would.
TEST_F(Scroll, ASidewaysNotchMovesTheSliderByItsPage) {
  ui::attach_level_guard(h.widgets);
  const double db = ui::ATTENUATION_SLIDER.page, s = ui::TIME_WINDOW_SLIDER.page;
  struct Notch {
    const char* name;
    bool time_window;
    double start;
    GdkScrollDirection direction;
    double expected;
  } notches[] = {
      {"left is a page louder", false, 40, GDK_SCROLL_LEFT, 40 - db},
      {"right is a page quieter", false, 40, GDK_SCROLL_RIGHT, 40 + db},
      {"left stops at 0 dB", false, 4, GDK_SCROLL_LEFT, 0},
      {"time window left", true, 0.5, GDK_SCROLL_LEFT, 0.5 - s},
      {"time window right", true, 0.5, GDK_SCROLL_RIGHT, 0.5 + s},
  };
  for (const Notch& n : notches) {
    SCOPED_TRACE(n.name);
    GtkRange* slider = n.time_window ? h.time_slider() : h.slider(16);
    gtk_range_set_value(slider, n.start);
    EventPtr event = scroll_event(GTK_WIDGET(slider), n.direction);
    gboolean handled = FALSE;
    g_signal_emit_by_name(slider, "scroll-event", &event->scroll, &handled);
    EXPECT_TRUE(handled);
    EXPECT_DOUBLE_EQ(gtk_range_get_value(slider), n.expected);
  }
}

// Deltas no real device sends: only the sign of a smooth vertical delta
// counts, so huge, infinite and subnormal ones are one step, while -0 and
// NaN are no movement at all. A discrete notch ignores its deltas.
TEST_F(Scroll, OddSmoothDeltasGiveOneStepOrNone) {
  const double inf = std::numeric_limits<double>::infinity();
  const double huge = std::numeric_limits<double>::max();
  const double tiny = std::numeric_limits<double>::denorm_min();
  const auto UP = GDK_SCROLL_UP, DOWN = GDK_SCROLL_DOWN, SMOOTH = GDK_SCROLL_SMOOTH;
  const std::vector<Step> steps = {
      {"largest finite", false, 40, SMOOTH, huge, 0, true, 41},
      {"largest finite, negative", false, 40, SMOOTH, -huge, 0, true, 39},
      {"1e308 beside an infinite x", false, 40, SMOOTH, 1e308, inf, true, 41},
      {"+inf", false, 40, SMOOTH, inf, 0, true, 41},
      {"-inf", false, 40, SMOOTH, -inf, 0, true, 39},
      {"+inf at the top bound", false, 120, SMOOTH, inf, 0, true, 120},
      {"-inf at the bottom bound", false, 0, SMOOTH, -inf, 0, true, 0},
      {"smallest subnormal", false, 40, SMOOTH, tiny, 0, true, 41},
      {"smallest subnormal, negative", false, 40, SMOOTH, -tiny, 0, true, 39},
      {"negative zero", false, 40, SMOOTH, -0.0, 0, false, 40},
      {"negative zero beside an x", false, 40, SMOOTH, -0.0, -3.0, false, 40},
      {"-NaN", false, 40, SMOOTH, -NaN, 0, false, 40},
      {"NaN beside an infinite x", false, 40, SMOOTH, NaN, inf, false, 40},
      {"notch up with a NaN delta", false, 40, UP, NaN, NaN, true, 39},
      {"notch down with a -inf delta", false, 40, DOWN, -inf, 0, true, 41},
      {"time window, +inf", true, 0.5, SMOOTH, inf, 0, true, 0.5 + 0.001},
      {"time window, -inf at 0.001", true, 0.001, SMOOTH, -inf, 0, true, 0.001},
      {"time window, +inf at 1.0", true, 1.0, SMOOTH, inf, 0, true, 1.0},
      {"time window, subnormal", true, 0.5, SMOOTH, -tiny, 0, true, 0.5 - 0.001},
      {"time window, NaN", true, 0.5, SMOOTH, NaN, 0, false, 0.5},
      {"time window, negative zero", true, 0.5, SMOOTH, -0.0, 0, false, 0.5},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    GtkRange* slider = s.time_window ? h.time_slider() : h.slider(30);
    gtk_range_set_value(slider, s.start);
    EXPECT_EQ(step(slider, s.direction, s.dy, s.dx), s.handled);
    EXPECT_EQ(gtk_range_get_value(slider), s.expected);
  }

  // Through the signal, an infinite delta reaches the change handler as a
  // plain one-dB step.
  GtkWidget* slider = GTK_WIDGET(h.slider(16));
  EventPtr down = scroll_event(slider, GDK_SCROLL_SMOOTH, inf);
  gboolean handled = FALSE;
  g_signal_emit_by_name(slider, "scroll-event", &down->scroll, &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(gtk_range_get_value(h.slider(16)), 41.0);
  EXPECT_STREQ(h.label(16), "1000\n-41 dB");
  EXPECT_STREQ(h.title(), "GTK3_Tonmira - 1000 Hz @ -41 dB | SR 48000 Hz");
  expect_fresh_burst(h.tone, 1000, std::pow(10.0, -41.0 / 20.0));
}

}  // namespace
}  // namespace tonmira::testing
