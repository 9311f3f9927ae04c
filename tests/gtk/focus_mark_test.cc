// The focus marks: a ring of at least 3:1 contrast round the focused
// slider, and its column's label marked while it has focus.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "ui/focus_mark.h"
#include "ui/waveform_view.h"
#include "util/cairo_ptr.h"
#include "ui_harness.h"

namespace tonmira::testing {
namespace {

void send_focus(GtkWidget* widget, bool in) {
  EventPtr event(gdk_event_new(GDK_FOCUS_CHANGE));
  event->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
  event->focus_change.in = in;
  gtk_widget_send_focus_change(widget, event.get());
}

double luminance(std::uint32_t pixel) {
  auto linear = [](std::uint32_t c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear((pixel >> 16) & 0xff) + 0.7152 * linear((pixel >> 8) & 0xff) +
         0.0722 * linear(pixel & 0xff);
}

double contrast(std::uint32_t a, std::uint32_t b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class FocusMarks : public ::testing::Test {
 protected:
  FocusMarks() {
    ui::attach_focus_marks(h.widgets);
    gtk_window_set_default_size(h.window, 980, 900);
    gtk_widget_show_all(GTK_WIDGET(h.window));
    while (gtk_events_pending()) gtk_main_iteration();
  }

  bool marked(std::size_t column) const {
    return gtk_style_context_has_class(
        gtk_widget_get_style_context(h.widgets.column_labels[column].get()),
        ui::FOCUSED_COLUMN_CLASS);
  }

  // The slider as GTK paints it, on the window's background.
  CairoPtr<cairo_surface_t> paint(GtkWidget* slider) {
    GtkAllocation a;
    gtk_widget_get_allocation(slider, &a);
    CairoPtr<cairo_surface_t> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height));
    CairoPtr<cairo_t> cr(cairo_create(surface.get()));
    gtk_render_background(gtk_widget_get_style_context(GTK_WIDGET(h.window)), cr.get(), 0, 0,
                          a.width, a.height);
    gtk_widget_draw(slider, cr.get());
    cairo_surface_flush(surface.get());
    return surface;
  }

  // The widget painted before focus, with visible focus, and after it.
  struct Pictures {
    CairoPtr<cairo_surface_t> plain, focused, after;
  };
  Pictures paint_focus(GtkWidget* widget) {
    Pictures p;
    p.plain = paint(widget);
    gtk_window_set_focus(h.window, widget);
    gtk_window_set_focus_visible(h.window, TRUE);
    send_focus(widget, true);
    EXPECT_TRUE(gtk_widget_has_visible_focus(widget));
    p.focused = paint(widget);
    send_focus(widget, false);
    p.after = paint(widget);
    return p;
  }

  Harness h{Harness::Handlers::none};
};

std::uint32_t pixel(const CairoPtr<cairo_surface_t>& s, int x, int y) {
  const auto* data = cairo_image_surface_get_data(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  return reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xffffff;
}

// Marked as GTK shows the ring: with focus, once the window shows focus.
TEST_F(FocusMarks, TheFocusedColumnsLabelIsMarkedWhileItsRingShows) {
  for (const auto& each : h.widgets.attenuation_sliders) send_focus(each.get(), false);
  auto only_marked = [&](int column) {
    for (std::size_t i = 0; i < ui::COLUMN_COUNT; ++i) {
      EXPECT_EQ(marked(i), static_cast<int>(i) == column) << i;
    }
  };
  GtkWidget* slider = h.widgets.attenuation_sliders[16].get();
  gtk_window_set_focus(h.window, slider);
  gtk_window_set_focus_visible(h.window, FALSE);
  send_focus(slider, true);
  only_marked(-1);  // a pointer user's click: GTK shows no ring either
  gtk_window_set_focus_visible(h.window, TRUE);
  only_marked(16);
  send_focus(slider, false);
  only_marked(-1);
  send_focus(slider, true);
  only_marked(16);
  gtk_window_set_focus_visible(h.window, FALSE);
  only_marked(-1);
}

TEST_F(FocusMarks, TheFocusRingStandsOutAtLeastThreeToOne) {
  for (GtkWidget* slider :
       {h.widgets.attenuation_sliders[0].get(), h.widgets.time_window_slider.get()}) {
    SCOPED_TRACE(atk_object_get_name(gtk_widget_get_accessible(slider)));
    const Pictures p = paint_focus(slider);

    // Every pixel the ring adds, against the background it replaced.
    const int width = cairo_image_surface_get_width(p.plain.get());
    const int height = cairo_image_surface_get_height(p.plain.get());
    const std::uint32_t background = pixel(p.plain, 0, 0);
    int ring = 0, strong = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint32_t b = pixel(p.plain, x, y), a = pixel(p.focused, x, y);
        EXPECT_EQ(pixel(p.after, x, y), b);
        if (a == b || b != background) continue;
        ++ring;
        if (contrast(a, background) >= 3.0) ++strong;
      }
    }
    // A 2 px ring round a trough at least 300 px long.
    EXPECT_GT(strong, 4 * 300);
    EXPECT_GE(strong, ring * 3 / 4) << "of " << ring << " ring pixels";
  }
}

// The view takes focus for a screen reader's sake, so it shows it too: a
// band inside its edge, with nothing else painted there meanwhile.
TEST_F(FocusMarks, TheViewShowsARingOnlyWhileFocused) {
  GtkWidget* area = h.widgets.waveform_area.get();
  ui::attach_waveform_view(h.widgets, h.tone);
  ASSERT_TRUE(gtk_widget_get_can_focus(area));
  const Pictures p = paint_focus(area);

  const int width = cairo_image_surface_get_width(p.plain.get());
  const int height = cairo_image_surface_get_height(p.plain.get());
  // Left of the grid: the plot's background.
  const std::uint32_t plot = pixel(p.plain, 8, height / 2);
  int band = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int inset = std::min({x, y, width - 1 - x, height - 1 - y});
      const std::uint32_t b = pixel(p.plain, x, y), f = pixel(p.focused, x, y);
      EXPECT_EQ(pixel(p.after, x, y), b) << x << "," << y;
      if (inset < 3 || inset >= 5) {
        ASSERT_EQ(f, b) << "outside the ring at " << x << "," << y;
      } else {
        ++band;
        ASSERT_GE(contrast(f, plot), 3.0) << "ring at " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(band, 4 * (width + height) - 64);  // two rings of pixels, at insets 3 and 4
}

}  // namespace
}  // namespace tonmira::testing
