// The change handlers: labels, title and the burst restart they perform,
// and the new title announced only once the record's lock is free.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <future>
#include <string>
#include <vector>

#include "ui_harness.h"

namespace tonmira::testing {
namespace {

using Handlers = Harness::Handlers;

std::string start_label(std::size_t column) {
  return std::to_string(ui::FREQUENCY_STEPS[column]) + "\n-40 dB";
}

struct Change {
  const char* name;
  std::size_t column;
  std::vector<double> moves;  // the last one is the value under test
  const char* label;
  const char* title;
  // Linear amplitude of the rounded level, 10^(-dB/20): 40 dB gives 0.01, and 30.6 counts as 31,
  // so the tone matches the whole number in the label and title.
  double gain;
};

TEST(ToneControls, ChangeRestartsBurstAndRenamesLabelAndTitle) {
  // The first case goes by way of 10 because the slider already stands at 40, and GTK emits no
  // change for an equal value; setting 40 alone would run no handler.
  const std::vector<Change> changes = {
      {"1000 Hz to 40 dB", 16, {10.0, 40.0}, "1000\n-40 dB",
       "GTK3_Tonmira - 1000 Hz @ -40 dB | SR 48000 Hz", 0.01},
      {"0 dB keeps its minus sign", 16, {0.0}, "1000\n-0 dB",
       "GTK3_Tonmira - 1000 Hz @ -0 dB | SR 48000 Hz", 1.0},
      {"120 dB", 0, {120.0}, "25\n-120 dB", "GTK3_Tonmira - 25 Hz @ -120 dB | SR 48000 Hz",
       1e-6},
      {"last column", 32, {30.0}, "16000\n-30 dB",
       "GTK3_Tonmira - 16000 Hz @ -30 dB | SR 48000 Hz", std::pow(10.0, -1.5)},
      {"a fraction rounds to the nearest dB", 7, {30.6}, "125\n-31 dB",
       "GTK3_Tonmira - 125 Hz @ -31 dB | SR 48000 Hz", std::pow(10.0, -31.0 / 20.0)},
      {"a half rounds away from zero", 7, {20.5}, "125\n-21 dB",
       "GTK3_Tonmira - 125 Hz @ -21 dB | SR 48000 Hz", std::pow(10.0, -21.0 / 20.0)},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    Harness h(Handlers::controls);
    play_a_while(h.tone);
    for (double v : c.moves) gtk_range_set_value(h.slider(c.column), v);

    EXPECT_STREQ(h.label(c.column), c.label);
    EXPECT_STREQ(h.title(), c.title);
    expect_fresh_burst(h.tone, ui::FREQUENCY_STEPS[c.column], c.gain);
    for (std::size_t other = 0; other < ui::COLUMN_COUNT; ++other) {
      if (other == c.column) continue;
      EXPECT_EQ(h.label(other), start_label(other)) << other;
    }
  }
}

TEST(ToneControls, ExactGainAtTheEnds) {
  Harness h(Handlers::controls);
  gtk_range_set_value(h.slider(3), 0.0);
  // Compared exactly, not within a tolerance: 0 dB must be full scale to the last bit, and 120 /
  // 20 is exactly 6, so the other end must equal 10^-6 as pow gives it.
  EXPECT_EQ(snapshot(h.tone).gain, 1.0);
  gtk_range_set_value(h.slider(3), 120.0);
  EXPECT_EQ(snapshot(h.tone).gain, std::pow(10.0, -6.0));
}

TEST(ToneControls, OneDbOnTheSameColumnRestartsTheBurst) {
  Harness h(Handlers::controls);
  gtk_range_set_value(h.slider(16), 39.0);
  gtk_range_set_value(h.slider(16), 40.0);
  play_a_while(h.tone, 30000);  // well into the burst, ring wrapped once
  // Guards the test itself: if the phase were still 0 here, a burst that never restarted could
  // pass for a fresh one.
  ASSERT_NE(snapshot(h.tone).phase, 0.0);

  gtk_range_set_value(h.slider(16), 41.0);
  EXPECT_STREQ(h.label(16), "1000\n-41 dB");
  EXPECT_STREQ(h.title(), "GTK3_Tonmira - 1000 Hz @ -41 dB | SR 48000 Hz");
  expect_fresh_burst(h.tone, 1000, std::pow(10.0, -41.0 / 20.0));
}

TEST(ToneControls, TwoColumnsInTurnTitleAndRecordFollowTheSecond) {
  Harness h(Handlers::controls, 44100);
  gtk_range_set_value(h.slider(16), 30.0);
  play_a_while(h.tone);
  // All columns share one record, so this move replaces the 1000 Hz tone in it. The labels are per
  // column, which is why column 16 keeps its -30 dB.
  gtk_range_set_value(h.slider(0), 70.0);

  EXPECT_STREQ(h.label(16), "1000\n-30 dB");
  EXPECT_STREQ(h.label(0), "25\n-70 dB");
  EXPECT_STREQ(h.title(), "GTK3_Tonmira - 25 Hz @ -70 dB | SR 44100 Hz");
  expect_fresh_burst(h.tone, 25, std::pow(10.0, -3.5));
  // Three seconds at the record's own rate, 132300 samples; a length fixed for 48000 Hz would be
  // 144000.
  EXPECT_EQ(snapshot(h.tone).remaining, 3u * 44100u);
}

TEST(ToneControls, TimeWindowStoresTheValueAndNothingElse) {
  Harness h(Handlers::controls);
  gtk_range_set_value(h.slider(5), 50.0);
  play_a_while(h.tone);
  const std::string title = h.title();
  // Taken after the tone has played, so that a restart by the time slider would show up as a
  // difference. Only time_window is then altered in this copy, and the whole record is compared
  // with it.
  tone::ToneState before = snapshot(h.tone);

  gtk_range_set_value(h.time_slider(), 0.25);
  before.time_window = 0.25;
  expect_same_record(snapshot(h.tone), before);
  EXPECT_EQ(h.title(), title);
  EXPECT_STREQ(h.label(5), "80\n-50 dB");
  EXPECT_EQ(h.label(6), start_label(6));

  // Unrounded, finer than the three digits shown.
  gtk_range_set_value(h.time_slider(), 0.0123456);
  EXPECT_EQ(snapshot(h.tone).time_window, 0.0123456);
}

TEST(ToneControls, UnusableRecordStillUpdatesTheLabelOnly) {
  Harness h(Handlers::controls);
  make_unusable(h.tone);
  const tone::ToneState before = snapshot(h.tone);

  // The label needs nothing from the record and changes regardless. Title and burst depend on a
  // usable record, so both must stay as they were.
  gtk_range_set_value(h.slider(16), 30.0);
  gtk_range_set_value(h.time_slider(), 0.25);

  EXPECT_STREQ(h.label(16), "1000\n-30 dB");
  EXPECT_STREQ(h.title(), FIRST_TITLE);
  expect_same_record(snapshot(h.tone), before);
  EXPECT_TRUE(snapshot(h.tone).finished);
}

// What a listening screen reader's bridge does on each announcement: runs
// a D-Bus round of its own. The stream thread must never wait for that, so
// every announcement of a new title comes when another thread could take
// the record's lock: the window's new name, and on a window that draws its
// own title bar, the new text of the label there.
struct LockWatch {
  tone::SharedTone* tone;
  std::vector<bool> free;  // at each announcement
  // Outlive the section if one was held, so that no wait ends in a handler.
  std::vector<std::future<void>> takers;

  static void heard(LockWatch* w) {
    w->takers.push_back(std::async(std::launch::async, [t = w->tone] { auto g = t->lock(); }));
    w->free.push_back(w->takers.back().wait_for(std::chrono::milliseconds(300)) ==
                      std::future_status::ready);
  }
};

// The label in a title bar that shows the window's title, if any.
void find_title_label(GtkWidget* widget, gpointer found) {
  if (GTK_IS_LABEL(widget)) {
    GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(widget));
    if (g_strcmp0(gtk_label_get_text(GTK_LABEL(widget)), gtk_window_get_title(window)) == 0) {
      *static_cast<GtkWidget**>(found) = widget;
    }
  } else if (GTK_IS_HEADER_BAR(widget) || GTK_IS_BOX(widget)) {
    gtk_container_forall(GTK_CONTAINER(widget), find_title_label, found);
  }
}

TEST(ToneControls, TheNewTitleIsAnnouncedWithTheLockFree) {
  for (const bool own_title_bar : {false, true}) {
    SCOPED_TRACE(own_title_bar ? "client-side title bar" : "the window system's title bar");
    Harness h(Handlers::controls);
    // GTK's own, on Wayland, needs a compositor; Xvfb has none, but takes
    // one that the window is given.
    if (own_title_bar) {
      GtkWidget* bar = gtk_header_bar_new();
      gtk_header_bar_set_title(GTK_HEADER_BAR(bar), h.title());
      gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
      gtk_window_set_titlebar(h.window, bar);
    }
    gtk_widget_show_all(GTK_WIDGET(h.window));
    gtk_range_set_value(h.slider(16), 30.0);

    LockWatch watch{h.tone.get(), {}, {}};
    g_signal_connect_swapped(gtk_widget_get_accessible(GTK_WIDGET(h.window)),
                             "property-change::accessible-name", G_CALLBACK(LockWatch::heard),
                             &watch);
    GtkWidget* label = nullptr;
    gtk_container_forall(GTK_CONTAINER(h.window), find_title_label, &label);
    ASSERT_EQ(label != nullptr, own_title_bar) << "a title bar label shows the title";
    if (label) {
      g_signal_connect_swapped(gtk_widget_get_accessible(label), "text-changed::insert",
                               G_CALLBACK(LockWatch::heard), &watch);
    }

    gtk_range_set_value(h.slider(16), 31.0);
    EXPECT_STREQ(h.title(), "GTK3_Tonmira - 1000 Hz @ -31 dB | SR 48000 Hz");
    if (label) {
      EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), h.title());
    }
    EXPECT_EQ(watch.free, std::vector<bool>(own_title_bar ? 2 : 1, true));
    watch.takers.clear();
  }
}

// The window owns the sliders, so their handlers hold it weakly.
TEST(ToneControls, AttachingRunsNoHandlerAndTakesNoReferenceToTheWindow) {
  // Built without handlers, so the snapshot and the reference count below are from before the
  // attach under test.
  Harness h(Handlers::none);
  const tone::ToneState before = snapshot(h.tone);
  const guint refs = G_OBJECT(h.window)->ref_count;
  ui::attach_tone_controls(h.widgets, h.tone, h.window);
  // A strong reference in a handler would raise this count and close a cycle, with the window
  // owning the slider, the slider its handler, and the handler the window, so none would be freed.
  EXPECT_EQ(G_OBJECT(h.window)->ref_count, refs);
  EXPECT_STREQ(h.title(), FIRST_TITLE);
  expect_same_record(snapshot(h.tone), before);
  for (std::size_t i = 0; i < ui::COLUMN_COUNT; ++i) EXPECT_EQ(h.label(i), start_label(i));
}

}  // namespace
}  // namespace tonmira::testing
