// The window's layout as a user and an assistive client meet it: where
// each part lies at the size the window opens with, what each control is
// named and reads, and how the window shares out space when it grows.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "shell/window.h"
#include "support/widget_tree.h"
#include "ui/spoken_scale.h"
#include "ui_harness.h"

namespace tonmira::testing {
namespace {

using Handlers = Harness::Handlers;

struct Slider {
  double min, max, step, value;
  bool draws_value;
  int digits;
};

void check_slider(GtkWidget* widget, const Slider& expected) {
  GtkAdjustment* adj = gtk_range_get_adjustment(GTK_RANGE(widget));
  EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(widget)), GTK_ORIENTATION_VERTICAL);
  EXPECT_EQ(gtk_adjustment_get_lower(adj), expected.min);
  EXPECT_EQ(gtk_adjustment_get_upper(adj), expected.max);
  EXPECT_EQ(gtk_adjustment_get_step_increment(adj), expected.step);
  EXPECT_EQ(gtk_range_get_value(GTK_RANGE(widget)), expected.value);
  EXPECT_TRUE(gtk_range_get_inverted(GTK_RANGE(widget)));
  EXPECT_EQ(gtk_scale_get_draw_value(GTK_SCALE(widget)) != FALSE, expected.draws_value);
  EXPECT_EQ(gtk_scale_get_digits(GTK_SCALE(widget)), expected.digits);
  EXPECT_TRUE(gtk_widget_get_events(widget) & GDK_SCROLL_MASK);
}

// Where a widget lies in the window, in the window's coordinates: inside
// the slider panel, as scrolled now.
struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  int centre_x() const { return (left + right) / 2; }
  bool inside(const Box& outer) const {
    return left >= outer.left && top >= outer.top && right <= outer.right &&
           bottom <= outer.bottom;
  }
  bool meets(const Box& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "(" << b.left << ", " << b.top << ")-(" << b.right << ", " << b.bottom << ")";
}

Box box_of(GtkWidget* widget) {
  GtkWidget* window = gtk_widget_get_toplevel(widget);
  int x = 0, y = 0;
  EXPECT_TRUE(gtk_widget_translate_coordinates(widget, window, 0, 0, &x, &y));
  return {x, y, x + gtk_widget_get_allocated_width(widget),
          y + gtk_widget_get_allocated_height(widget)};
}

void settle() {
  while (gtk_events_pending()) gtk_main_iteration();
}

// The window as the program assembles it, at the size it opens with, as a
// user first sees it.
class DefaultSize : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app = registered_application("org.tonmira.LayoutTest");
  }
  static void TearDownTestSuite() { g_object_unref(app); }
  void SetUp() override {
    window = shell::assemble_main_window(app, tone::make_tone_state(48000), nullptr, 48000);
    const gint64 deadline = g_get_monotonic_time() + 5'000'000;
    while (!gtk_widget_get_mapped(GTK_WIDGET(window)) && g_get_monotonic_time() < deadline)
      g_main_context_iteration(nullptr, TRUE);
    settle();
    grid = find_widget(GTK_WIDGET(window), GTK_TYPE_GRID);
    area = find_widget(GTK_WIDGET(window), GTK_TYPE_DRAWING_AREA);
    panel = find_widget(GTK_WIDGET(window), GTK_TYPE_SCROLLED_WINDOW);
  }
  void TearDown() override { gtk_widget_destroy(GTK_WIDGET(window)); }

  GtkWidget* label(int column) const {
    return gtk_grid_get_child_at(GTK_GRID(grid), column, 0);
  }
  GtkWidget* slider(int column) const {
    return GTK_WIDGET(column_slider(window, column));
  }
  GtkWidget* time_slider() const {
    return find_widget(gtk_widget_get_parent(area), GTK_TYPE_SCALE);
  }

  static GtkApplication* app;
  GtkWindow* window = nullptr;
  GtkWidget *grid = nullptr, *area = nullptr, *panel = nullptr;
};
GtkApplication* DefaultSize::app = nullptr;

// The sliders' panel over the view, the time-window slider beside it, all
// inside the window and none over another; the view as wide as the
// waveform tests draw it.
TEST_F(DefaultSize, TheAreasLieInsideTheWindowWithoutOverlapping) {
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  const Box whole{0, 0, width, height};
  ASSERT_TRUE(GTK_IS_WIDGET(time_slider()));
  const Box panel_box = box_of(panel), view = box_of(area), time = box_of(time_slider());
  for (const auto& [name, b] : {std::pair{"panel", panel_box}, {"view", view}, {"time", time}}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(b.inside(whole)) << b << " in " << whole;
  }
  EXPECT_LE(panel_box.bottom, view.top);
  EXPECT_LE(panel_box.bottom, time.top);
  EXPECT_LE(view.right, time.left);
  EXPECT_FALSE(view.meets(time));
  // The waveform tests fit the notices into this width, at its least height.
  EXPECT_EQ(view.right - view.left, 900) << view;
  EXPECT_GE(view.bottom - view.top, 360) << view;
  // The time-window slider runs the view's height, so its 1000 steps are
  // spread as far as they can be.
  EXPECT_GE(time.bottom - time.top, view.bottom - view.top);
  EXPECT_EQ(gtk_frame_get_label_widget(GTK_FRAME(gtk_widget_get_parent(gtk_widget_get_parent(area)))),
            nullptr);
}

// Left to right in frequency order, each label above its own slider and
// centred on it; every column whole in height, clear of the panel's
// scrollbar, and every one in view once the panel is scrolled to it.
TEST_F(DefaultSize, ColumnsStandInOrderLabelsAboveSlidersAndAllCanBeReached) {
  const Box panel_box = box_of(panel);
  GtkWidget* scrollbar = gtk_scrolled_window_get_hscrollbar(GTK_SCROLLED_WINDOW(panel));
  ASSERT_TRUE(gtk_widget_get_visible(scrollbar)) << "33 columns fit at the default width";
  const Box bar = box_of(scrollbar);
  EXPECT_FALSE(gtk_widget_is_drawable(
      gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(panel))));

  GtkAdjustment* scroll = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(panel));
  Box previous;
  for (int i = 0; i < static_cast<int>(ui::COLUMN_COUNT); ++i) {
    SCOPED_TRACE("column " + std::to_string(i));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label(i))),
                 (std::to_string(ui::FREQUENCY_STEPS[static_cast<std::size_t>(i)]) + "\n-40 dB")
                     .c_str());
    // Bring the column into view as keyboard focus would.
    const Box unscrolled = box_of(slider(i));
    if (unscrolled.right > panel_box.right) {
      gtk_adjustment_set_value(scroll, gtk_adjustment_get_value(scroll) + unscrolled.right -
                                           panel_box.right);
      settle();
    }
    const Box top = box_of(label(i)), bottom = box_of(slider(i));
    EXPECT_LE(top.bottom, bottom.top) << top << " over " << bottom;
    EXPECT_NEAR(top.centre_x(), bottom.centre_x(), 1) << top << " over " << bottom;
    const Box column{std::min(top.left, bottom.left), top.top, std::max(top.right, bottom.right),
                     bottom.bottom};
    EXPECT_TRUE(column.inside(panel_box)) << column << " in " << panel_box;
    EXPECT_FALSE(column.meets(bar)) << column << " under the scrollbar " << bar;
    // In the panel's own coordinates, so that scrolling between columns
    // does not move the yardstick.
    const int shift = static_cast<int>(gtk_adjustment_get_value(scroll));
    const Box placed{column.left + shift, column.top, column.right + shift, column.bottom};
    if (i > 0) {
      EXPECT_LE(previous.right, placed.left) << previous << " then " << placed;
    }
    previous = placed;
  }
}

// The tree is built hidden, each slider at its start: show_all comes only
// once every handler is attached.
TEST(Layout, BuildsTheTreeHiddenWithEverySliderAtItsStart) {
  Harness h(Handlers::none);
  const ui::WindowWidgets& w = h.widgets;
  {
    SCOPED_TRACE("time-window slider");
    check_slider(w.time_window_slider.get(), {0.001, 1.0, 0.001, 0.5, true, 3});
  }
  for (std::size_t i = 0; i < ui::COLUMN_COUNT; ++i) {
    SCOPED_TRACE("column " + std::to_string(i));
    check_slider(w.attenuation_sliders[i].get(), {0.0, 120.0, 1.0, 40.0, false, 0});
  }
  EXPECT_STREQ(h.label(0), "25\n-40 dB");
  EXPECT_STREQ(h.label(16), "1000\n-40 dB");
  EXPECT_STREQ(h.label(32), "16000\n-40 dB");
  EXPECT_FALSE(gtk_widget_get_visible(gtk_bin_get_child(GTK_BIN(h.window))));
  EXPECT_FALSE(gtk_widget_get_visible(w.waveform_area.get()));
}

std::string valuetext(AtkObject* accessible) {
  std::string text;
  AtkAttributeSet* attributes = atk_object_get_attributes(accessible);
  for (GSList* l = attributes; l; l = l->next) {
    const auto* a = static_cast<const AtkAttribute*>(l->data);
    if (std::string_view(a->name) == "valuetext") text = a->value;
  }
  atk_attribute_set_free(attributes);
  return text;
}

std::vector<AtkObject*> relation_targets(AtkObject* accessible, AtkRelationType type) {
  std::vector<AtkObject*> out;
  GRef<AtkRelationSet> set = GRef<AtkRelationSet>::adopt(
      atk_object_ref_relation_set(accessible));
  if (AtkRelation* relation = atk_relation_set_get_relation_by_type(set.get(), type)) {
    GPtrArray* targets = atk_relation_get_target(relation);
    for (guint i = 0; i < targets->len; ++i)
      out.push_back(ATK_OBJECT(g_ptr_array_index(targets, i)));
  }
  return out;
}

// What a screen reader is given, one widget at a time; the whole through
// AT-SPI is the a11y tier's.
TEST(Layout, EveryControlIsNamedAndReadsItsValueAsTheScreenShowsIt) {
  Harness h(Handlers::controls);
  const ui::WindowWidgets& w = h.widgets;
  GtkWidget* grid = gtk_widget_get_parent(w.column_labels[0].get());
  AtkObject* grid_accessible = gtk_widget_get_accessible(grid);
  ASSERT_EQ(atk_object_get_n_accessible_children(grid_accessible),
            static_cast<int>(2 * ui::COLUMN_COUNT));

  for (std::size_t i = 0; i < ui::COLUMN_COUNT; ++i) {
    SCOPED_TRACE("column " + std::to_string(i));
    const std::string name = std::to_string(ui::FREQUENCY_STEPS[i]) + " Hz";
    AtkObject* label = gtk_widget_get_accessible(w.column_labels[i].get());
    AtkObject* slider = gtk_widget_get_accessible(w.attenuation_sliders[i].get());
    EXPECT_STREQ(atk_object_get_name(slider), name.c_str());
    EXPECT_STREQ(atk_object_get_name(label), name.c_str());
    EXPECT_EQ(relation_targets(slider, ATK_RELATION_LABELLED_BY),
              std::vector<AtkObject*>{label});
    EXPECT_EQ(relation_targets(label, ATK_RELATION_LABEL_FOR), std::vector<AtkObject*>{slider});
    EXPECT_EQ(valuetext(slider), "-40 dB");

    // Screen order: left to right, each label before its slider.
    const int at = static_cast<int>(2 * i);
    GRef<AtkObject> first =
        GRef<AtkObject>::adopt(atk_object_ref_accessible_child(grid_accessible, at));
    GRef<AtkObject> second =
        GRef<AtkObject>::adopt(atk_object_ref_accessible_child(grid_accessible, at + 1));
    EXPECT_EQ(first.get(), label);
    EXPECT_EQ(second.get(), slider);
  }

  // The value's text follows every change, rounded like the label.
  AtkObject* column = gtk_widget_get_accessible(w.attenuation_sliders[16].get());
  for (const auto& [value, text] : std::vector<std::pair<double, std::string>>{
           {0.0, "-0 dB"}, {120.0, "-120 dB"}, {30.6, "-31 dB"}, {20.5, "-21 dB"}}) {
    gtk_range_set_value(h.slider(16), value);
    EXPECT_EQ(valuetext(column), text);
    gchar* read = nullptr;
    gdouble number = 0.0;
    atk_value_get_value_and_text(ATK_VALUE(column), &number, &read);
    EXPECT_STREQ(read, text.c_str());
    EXPECT_EQ(number, value);
    g_free(read);
  }

  AtkObject* time_window = gtk_widget_get_accessible(w.time_window_slider.get());
  EXPECT_STREQ(atk_object_get_name(time_window), "Time window");
  EXPECT_EQ(valuetext(time_window), "0.500 seconds");
  gtk_range_set_value(h.time_slider(), 0.25);
  EXPECT_EQ(valuetext(time_window), "0.250 seconds");
  // Not the drawn value again, which a screen reader would read twice.
  EXPECT_EQ(atk_object_get_description(time_window), nullptr);

  AtkObject* view = gtk_widget_get_accessible(w.waveform_area.get());
  EXPECT_EQ(atk_object_get_role(view), ATK_ROLE_CHART);
  EXPECT_STREQ(atk_object_get_name(view), "Waveform");
  EXPECT_TRUE(gtk_widget_get_can_focus(w.waveform_area.get()));
}

// The accessible's reading needs a scale type of its own; it must behave as
// gtk_scale_new_with_range's for the same range.
TEST(Layout, SpokenScalesKeepGtksStepsPagesAndDigits) {
  for (const ui::SliderKind kind : {ui::SliderKind::attenuation, ui::SliderKind::time_window}) {
    const ui::SliderValues& v = ui::slider_values(kind);
    SCOPED_TRACE(v.step);
    GtkWidget* ours = g_object_ref_sink(ui::spoken_scale_new(kind));
    GtkWidget* gtks = g_object_ref_sink(
        gtk_scale_new_with_range(GTK_ORIENTATION_VERTICAL, v.lowest, v.highest, v.step));
    GtkAdjustment* a = gtk_range_get_adjustment(GTK_RANGE(ours));
    GtkAdjustment* b = gtk_range_get_adjustment(GTK_RANGE(gtks));
    EXPECT_TRUE(GTK_IS_SCALE(ours));
    EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(ours)), GTK_ORIENTATION_VERTICAL);
    EXPECT_EQ(gtk_adjustment_get_lower(a), gtk_adjustment_get_lower(b));
    EXPECT_EQ(gtk_adjustment_get_upper(a), gtk_adjustment_get_upper(b));
    EXPECT_EQ(gtk_adjustment_get_value(a), v.start);
    EXPECT_EQ(gtk_adjustment_get_step_increment(a), gtk_adjustment_get_step_increment(b));
    EXPECT_EQ(gtk_adjustment_get_page_increment(a), gtk_adjustment_get_page_increment(b));
    EXPECT_EQ(gtk_adjustment_get_page_size(a), gtk_adjustment_get_page_size(b));
    EXPECT_EQ(gtk_scale_get_digits(GTK_SCALE(ours)), gtk_scale_get_digits(GTK_SCALE(gtks)));
    g_object_unref(ours);
    g_object_unref(gtks);
  }
}

struct Heights {
  int panel, frame, panel_width, frame_width;
};

Heights allocate(GtkWidget* window, int width, int height) {
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_width(window, &minimum, &natural);
  gtk_widget_get_preferred_height_for_width(window, width, &minimum, &natural);
  GtkAllocation all{0, 0, width, height};
  gtk_widget_size_allocate(window, &all);
  GtkWidget* main_box = gtk_bin_get_child(GTK_BIN(window));
  const auto areas = children(main_box);
  GtkAllocation panel, frame;
  gtk_widget_get_allocation(areas[0], &panel);
  gtk_widget_get_allocation(areas[1], &frame);
  return {panel.height, frame.height, panel.width, frame.width};
}

TEST(Layout, ExtraHeightGoesToTheSliderPanelAndWidthToBoth) {
  Harness h(Handlers::none);
  GtkWidget* window = GTK_WIDGET(h.window);
  gtk_window_set_default_size(h.window, 980, 900);
  gtk_widget_show_all(window);

  const Heights base = allocate(window, 980, 900);
  EXPECT_EQ(base.frame, 380);
  const Heights taller = allocate(window, 980, 1000);
  EXPECT_EQ(taller.frame, base.frame);
  EXPECT_EQ(taller.panel, base.panel + 100);
  const Heights wider = allocate(window, 1180, 900);
  EXPECT_EQ(wider.panel_width, base.panel_width + 200);
  EXPECT_EQ(wider.frame_width, base.frame_width + 200);
}

}  // namespace
}  // namespace tonmira::testing
