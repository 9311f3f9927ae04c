// Window assembly: the first state of the window, the redraw timer, and
// what outlives the window once it is destroyed.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/output.h"
#include "shell/window.h"
#include "support/fake_device.h"
#include "support/pixels.h"
#include "support/widget_tree.h"
#include "support/trace_cases.h"
#include "ui/waveform_render.h"
#include "ui_harness.h"

namespace tonmira::testing {
namespace {

constexpr const char* TITLE_48K =
    "Tonmira — pure-tone audiogram generator by the Tonmira developers | Output SR 48000 Hz";

// The tree as a test reaches it from the window alone.
struct Found {
  explicit Found(GtkWindow* of)
      : window(of),
        grid(GTK_GRID(find_widget(GTK_WIDGET(of), GTK_TYPE_GRID))),
        area(find_widget(GTK_WIDGET(of), GTK_TYPE_DRAWING_AREA)),
        time_slider(GTK_RANGE(find_widget(gtk_widget_get_parent(area), GTK_TYPE_SCALE))) {}
  GtkWidget* label(int column) const { return gtk_grid_get_child_at(grid, column, 0); }
  GtkRange* slider(int column) const { return column_slider(window, column); }
  GtkWindow* window;
  GtkGrid* grid;
  GtkWidget* area;
  GtkRange* time_slider;
};

// Records whether an object has been finalized. Not a weak ref: those fire
// on dispose, which gtk_widget_destroy runs even while references remain.
struct Finalized {
  explicit Finalized(gpointer object) {
    g_object_set_data_full(G_OBJECT(object), "test-finalized", &done,
                           [](gpointer flag) { *static_cast<bool*>(flag) = true; });
  }
  bool done = false;
};

void run_loop_until(const std::function<bool()>& done, gint64 timeout_us = 5'000'000) {
  const gint64 deadline = g_get_monotonic_time() + timeout_us;
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
}

class Window : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app = registered_application("org.tonmira.WindowTest");
  }
  static void TearDownTestSuite() { g_object_unref(app); }
  static GtkApplication* app;
};
GtkApplication* Window::app = nullptr;

TEST_F(Window, FirstStateRunsNoHandler) {
  const tone::ToneRef tone = tone::make_tone_state(48000);
  const tone::ToneState fresh = snapshot(tone);
  GtkWindow* window = shell::assemble_main_window(app, tone, nullptr, 48000);
  ASSERT_TRUE(GTK_IS_APPLICATION_WINDOW(window));
  const Found found(window);

  EXPECT_EQ(gtk_window_get_application(window), app);
  EXPECT_STREQ(gtk_window_get_title(window), TITLE_48K);
  int width = 0, height = 0;
  gtk_window_get_default_size(window, &width, &height);
  EXPECT_EQ(width, 980);
  EXPECT_EQ(height, 900);
  EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(window)), 6u);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
  EXPECT_TRUE(gtk_widget_get_visible(found.area));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(found.slider(32))));

  expect_same_record(snapshot(tone), fresh);
  for (int i = 0; i < static_cast<int>(ui::COLUMN_COUNT); ++i) {
    EXPECT_EQ(gtk_label_get_text(GTK_LABEL(found.label(i))),
              std::to_string(ui::FREQUENCY_STEPS[i]) + "\n-40 dB");
    EXPECT_EQ(gtk_range_get_value(found.slider(i)), 40.0);
  }
  EXPECT_EQ(gtk_range_get_value(found.time_slider), 0.5);

  // With nothing touched the view keeps being redrawn: more draws than the
  // first exposure alone would bring.
  int draws = 0;
  g_signal_connect_data(found.area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer n) {
                          ++*static_cast<int*>(n);
                          return FALSE;
                        }),
                        &draws, nullptr, G_CONNECT_AFTER);
  run_loop_until([&] { return draws >= 5; });
  EXPECT_GE(draws, 5);
  expect_same_record(snapshot(tone), fresh);  // redrawing plays nothing
  EXPECT_STREQ(gtk_window_get_title(window), TITLE_48K);

  g_signal_handlers_disconnect_by_data(found.area, &draws);
  gtk_widget_destroy(GTK_WIDGET(window));
}

TEST_F(Window, DestroyReleasesAllButTheTimersBinding) {
  const tone::ToneRef tone = tone::make_tone_state(48000);
  const shell::StreamHolder stream = std::make_shared<FakeStream>(std::make_shared<FakeStreamLog>());
  GtkWindow* window = shell::assemble_main_window(app, tone, stream, 48000);
  const Found found(window);

  // One each for the draw handler, the time-window handler, 33 columns and
  // the timer's watch over the stream.
  EXPECT_EQ(tone.use_count(), 1 + 1 + 1 + 33 + 1);
  EXPECT_EQ(stream.use_count(), 2);  // ours and the timer's

  Finalized window_gone(window), label_gone(found.label(16)), slider_gone(found.slider(16)),
      time_slider_gone(found.time_slider), area_gone(found.area);
  gtk_widget_destroy(GTK_WIDGET(window));

  EXPECT_EQ(tone.use_count(), 1 + 1);
  EXPECT_TRUE(window_gone.done);
  EXPECT_TRUE(label_gone.done);
  EXPECT_TRUE(slider_gone.done);
  EXPECT_TRUE(time_slider_gone.done);
  // The timer is never removed; its binding keeps the area, the stream and
  // the record that its watch marks.
  EXPECT_FALSE(area_gone.done);
  EXPECT_EQ(stream.use_count(), 2);

  // Ticks on the orphaned area stay harmless (any warning is fatal here).
  const gint64 until = g_get_monotonic_time() + 100'000;
  run_loop_until([&] { return g_get_monotonic_time() >= until; });
}

TEST_F(Window, EachAssemblyBuildsItsOwnSet) {
  const tone::ToneRef first_tone = tone::make_tone_state(44100);
  const tone::ToneRef second_tone = tone::make_tone_state(48000);
  GtkWindow* first = shell::assemble_main_window(app, first_tone, nullptr, 44100);
  GtkWindow* second = shell::assemble_main_window(app, second_tone, nullptr, 48000);
  ASSERT_NE(first, second);
  const Found a(first), b(second);
  EXPECT_NE(a.grid, b.grid);
  EXPECT_NE(a.area, b.area);
  EXPECT_STREQ(gtk_window_get_title(first),
               "Tonmira — pure-tone audiogram generator by the Tonmira developers"
               " | Output SR 44100 Hz");
  const tone::ToneState second_before = snapshot(second_tone);

  gtk_range_set_value(a.slider(16), 30.0);
  EXPECT_STREQ(gtk_window_get_title(first), "GTK3_Tonmira - 1000 Hz @ -30 dB | SR 44100 Hz");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(a.label(16))), "1000\n-30 dB");
  expect_fresh_burst(first_tone, 1000, std::pow(10.0, -1.5));

  EXPECT_STREQ(gtk_window_get_title(second), TITLE_48K);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(b.label(16))), "1000\n-40 dB");
  expect_same_record(snapshot(second_tone), second_before);

  gtk_widget_destroy(GTK_WIDGET(first));
  EXPECT_STREQ(gtk_window_get_title(second), TITLE_48K);
  gtk_range_set_value(b.slider(0), 10.0);
  EXPECT_STREQ(gtk_window_get_title(second), "GTK3_Tonmira - 25 Hz @ -10 dB | SR 48000 Hz");
  gtk_widget_destroy(GTK_WIDGET(second));
}

// What the X server holds for the view's window, as an image.
CairoPtr<cairo_surface_t> on_screen(GtkWidget* area) {
  GtkAllocation a;
  gtk_widget_get_allocation(area, &a);
  GdkPixbuf* shot =
      gdk_pixbuf_get_from_window(gtk_widget_get_window(area), 0, 0, a.width, a.height);
  CairoPtr<cairo_surface_t> image(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, a.width, a.height));
  if (shot == nullptr) return image;
  CairoPtr<cairo_t> cr(cairo_create(image.get()));
  gdk_cairo_set_source_pixbuf(cr.get(), shot, 0, 0);
  cairo_paint(cr.get());
  g_object_unref(shot);
  return image;
}

// The view's picture from scratch for the record as it is now, drawn on
// the same X server with the screen's font options, then read back.
CairoPtr<cairo_surface_t> expected_view(GtkWidget* area, const tone::ToneRef& tone) {
  GtkAllocation a;
  gtk_widget_get_allocation(area, &a);
  CairoPtr<cairo_surface_t> drawn(gdk_window_create_similar_surface(
      gtk_widget_get_window(area), CAIRO_CONTENT_COLOR, a.width, a.height));
  {
    CairoPtr<cairo_t> cr(cairo_create(drawn.get()));
    ui::WaveformCache fresh;
    ui::render_waveform(cr.get(), a.width, a.height, *tone, fresh);
  }
  CairoPtr<cairo_surface_t> image(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, a.width, a.height));
  CairoPtr<cairo_t> cr(cairo_create(image.get()));
  cairo_set_source_surface(cr.get(), drawn.get(), 0, 0);
  cairo_paint(cr.get());
  return image;
}

// On X11 the view skips GTK's paint buffer; what reaches the screen must
// still be its whole picture, frame after frame and after a resize, with
// nothing of an earlier frame or of GTK's background left in it.
TEST_F(Window, ScreenShowsTheViewsPictureAsTheRecordChangesAndTheWindowGrows) {
  const tone::ToneRef tone = tone::make_tone_state(48000);
  fill_ring(*tone->lock(), {"", TraceCase::Shape::sine, 1000, 48000, 0.5});
  GtkWindow* window = shell::assemble_main_window(app, tone, nullptr, 48000);
  const Found found(window);
  int draws = 0;
  g_signal_connect_data(found.area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer n) {
                          ++*static_cast<int*>(n);
                          return FALSE;
                        }),
                        &draws, nullptr, G_CONNECT_AFTER);
  const auto settle = [&] {
    const int until = draws + 3;
    run_loop_until([&] { return draws >= until; });
    while (gtk_events_pending()) gtk_main_iteration();
    gdk_display_sync(gtk_widget_get_display(found.area));
  };
  settle();
  ASSERT_TRUE(gdk_window_has_native(gtk_widget_get_window(found.area)))
      << "the view does not paint a window of its own";

  const struct {
    const char* name;
    std::function<void()> change;
  } steps[] = {
      {"first frames", [] {}},
      // Half a cycle on under the same captions: only the trace changes.
      {"the ring moved on", [&] { tone->lock()->write_index += 24; }},
      {"silence",
       [&] {
         auto guard = tone->lock();
         std::fill(guard->capture.begin(), guard->capture.end(), 0.0f);
       }},
      {"wider and taller", [&] { gtk_window_resize(window, 1180, 960); }},
  };
  const Rgba none{1, 2, 3, 4};  // in neither picture, so every pixel is compared
  std::vector<int> widths;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    settle();
    const auto shown = on_screen(found.area);
    const auto expected = expected_view(found.area, tone);
    const Comparison cmp = compare_pictures(shown.get(), expected.get(), none);
    EXPECT_EQ(cmp.within_16, cmp.touched) << cmp.share_64() << " within 64/255";
    widths.push_back(cairo_image_surface_get_width(shown.get()));
  }
  EXPECT_GT(widths.back(), widths.front()) << "the window did not grow";

  g_signal_handlers_disconnect_by_data(found.area, &draws);
  gtk_widget_destroy(GTK_WIDGET(window));
}

}  // namespace
}  // namespace tonmira::testing
