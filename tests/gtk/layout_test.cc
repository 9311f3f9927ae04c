// The widget tree as the window layout lays it out, and how it shares out
// space when the window grows.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "support/widget_tree.h"
#include "ui/spoken_scale.h"
#include "ui_harness.h"

namespace tonmira::testing {
namespace {

using Handlers = Harness::Handlers;

GtkWidget* only_child(GtkWidget* container) {
  const auto kids = children(container);
  EXPECT_EQ(kids.size(), 1u);
  return kids.empty() ? nullptr : kids.front();
}

enum Flag { unset = -1, off = 0, on = 1 };

struct Packing {
  bool expand;
  bool fill;
  guint padding;
};

// One row per widget: where it sits and what it is set to. Fields left at
// their defaults are not checked.
struct Row {
  const char* name;
  GtkWidget* widget;
  GType type;
  GtkWidget* parent;
  int position = -1;  // among the parent's children
  int width = -1, height = -1;
  Flag hexpand = unset, vexpand = unset;
  const Packing* packing = nullptr;
};

void check_row(const Row& row) {
  SCOPED_TRACE(row.name);
  ASSERT_NE(row.widget, nullptr);
  EXPECT_TRUE(G_TYPE_CHECK_INSTANCE_TYPE(row.widget, row.type))
      << G_OBJECT_TYPE_NAME(row.widget) << " is not " << g_type_name(row.type);
  EXPECT_EQ(gtk_widget_get_parent(row.widget), row.parent);
  if (row.position >= 0) {
    const auto kids = children(row.parent);
    ASSERT_GT(kids.size(), static_cast<std::size_t>(row.position));
    EXPECT_EQ(kids[row.position], row.widget);
  }
  int width = 0, height = 0;
  gtk_widget_get_size_request(row.widget, &width, &height);
  EXPECT_EQ(width, row.width);
  EXPECT_EQ(height, row.height);
  if (row.hexpand != unset) {
    EXPECT_TRUE(gtk_widget_get_hexpand_set(row.widget));
    EXPECT_EQ(gtk_widget_get_hexpand(row.widget), row.hexpand == on);
  }
  if (row.vexpand != unset) {
    EXPECT_TRUE(gtk_widget_get_vexpand_set(row.widget));
    EXPECT_EQ(gtk_widget_get_vexpand(row.widget), row.vexpand == on);
  }
  if (row.packing) {
    gboolean expand = FALSE, fill = FALSE;
    guint padding = 99;
    GtkPackType pack_type = GTK_PACK_END;
    gtk_container_child_get(GTK_CONTAINER(row.parent), row.widget, "expand", &expand, "fill",
                            &fill, "padding", &padding, "pack-type", &pack_type, nullptr);
    EXPECT_EQ(expand != FALSE, row.packing->expand);
    EXPECT_EQ(fill != FALSE, row.packing->fill);
    EXPECT_EQ(padding, row.packing->padding);
    EXPECT_EQ(pack_type, GTK_PACK_START);
  }
}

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

TEST(Layout, TreeMatchesTheDesign) {
  Harness h(Handlers::none);
  GtkWidget* window = GTK_WIDGET(h.window);
  const ui::WindowWidgets& w = h.widgets;

  GtkWidget* main_box = only_child(window);
  ASSERT_TRUE(GTK_IS_BOX(main_box));
  const auto areas = children(main_box);
  ASSERT_EQ(areas.size(), 2u);
  GtkWidget* panel = areas[0];
  GtkWidget* frame = areas[1];
  ASSERT_TRUE(GTK_IS_SCROLLED_WINDOW(panel));
  ASSERT_TRUE(GTK_IS_FRAME(frame));
  GtkWidget* viewport = only_child(panel);
  ASSERT_TRUE(GTK_IS_VIEWPORT(viewport));
  GtkWidget* grid = only_child(viewport);
  GtkWidget* view_box = only_child(frame);
  ASSERT_TRUE(GTK_IS_BOX(view_box));

  const Packing grows{true, true, 0};
  const Packing keeps_height{false, true, 0};
  const Packing area_packing{true, true, 6};
  const Packing slider_packing{false, false, 6};
  const std::vector<Row> rows = {
      {"main box", main_box, GTK_TYPE_BOX, window},
      {"slider panel", panel, GTK_TYPE_SCROLLED_WINDOW, main_box, 0, -1, -1, on, on, &grows},
      {"slider grid", grid, GTK_TYPE_GRID, viewport},
      {"view frame", frame, GTK_TYPE_FRAME, main_box, 1, -1, 380, on, off, &keeps_height},
      {"view box", view_box, GTK_TYPE_BOX, frame},
      {"waveform area", w.waveform_area.get(), GTK_TYPE_DRAWING_AREA, view_box, 0, -1, 360, on,
       on, &area_packing},
      {"time-window slider", w.time_window_slider.get(), GTK_TYPE_SCALE, view_box, 1, 36, 360,
       unset, unset, &slider_packing},
  };
  for (const Row& row : rows) check_row(row);

  EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(main_box)),
            GTK_ORIENTATION_VERTICAL);
  EXPECT_EQ(gtk_box_get_spacing(GTK_BOX(main_box)), 6);
  EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(view_box)),
            GTK_ORIENTATION_HORIZONTAL);
  EXPECT_EQ(gtk_box_get_spacing(GTK_BOX(view_box)), 6);

  GtkPolicyType hpolicy, vpolicy;
  gtk_scrolled_window_get_policy(GTK_SCROLLED_WINDOW(panel), &hpolicy, &vpolicy);
  EXPECT_EQ(hpolicy, GTK_POLICY_AUTOMATIC);
  EXPECT_EQ(vpolicy, GTK_POLICY_NEVER);
  EXPECT_FALSE(gtk_scrolled_window_get_overlay_scrolling(GTK_SCROLLED_WINDOW(panel)));

  EXPECT_EQ(gtk_frame_get_label_widget(GTK_FRAME(frame)), nullptr);

  EXPECT_EQ(gtk_grid_get_column_spacing(GTK_GRID(grid)), 4u);
  EXPECT_EQ(gtk_grid_get_row_spacing(GTK_GRID(grid)), 4u);
  EXPECT_EQ(gtk_widget_get_margin_start(grid), 4);
  EXPECT_EQ(gtk_widget_get_margin_end(grid), 4);
  EXPECT_EQ(gtk_widget_get_margin_top(grid), 4);
  EXPECT_EQ(gtk_widget_get_margin_bottom(grid), 4);
  EXPECT_EQ(children(grid).size(), 2 * ui::COLUMN_COUNT);

  {
    SCOPED_TRACE("time-window slider");
    check_slider(w.time_window_slider.get(), {0.001, 1.0, 0.001, 0.5, true, 3});
  }

  for (std::size_t i = 0; i < ui::COLUMN_COUNT; ++i) {
    SCOPED_TRACE("column " + std::to_string(i));
    GtkWidget* label = w.column_labels[i].get();
    GtkWidget* slider = w.attenuation_sliders[i].get();
    const int column = static_cast<int>(i);
    check_row({"label", label, GTK_TYPE_LABEL, grid});
    check_row({"slider", slider, GTK_TYPE_SCALE, grid, -1, 12, 420, off, on});
    EXPECT_EQ(gtk_grid_get_child_at(GTK_GRID(grid), column, 0), label);
    EXPECT_EQ(gtk_grid_get_child_at(GTK_GRID(grid), column, 1), slider);
    for (GtkWidget* cell : {label, slider}) {
      int width = 0, height = 0;
      gtk_container_child_get(GTK_CONTAINER(grid), cell, "width", &width, "height", &height,
                              nullptr);
      EXPECT_EQ(width, 1);
      EXPECT_EQ(height, 1);
    }
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)),
                 (std::to_string(ui::FREQUENCY_STEPS[i]) + "\n-40 dB").c_str());
    EXPECT_EQ(gtk_widget_get_halign(label), GTK_ALIGN_CENTER);
    check_slider(slider, {0.0, 120.0, 1.0, 40.0, false, 0});
  }
  EXPECT_STREQ(h.label(0), "25\n-40 dB");
  EXPECT_STREQ(h.label(16), "1000\n-40 dB");
  EXPECT_STREQ(h.label(32), "16000\n-40 dB");

  // Nothing was shown: show_all comes only once every handler is attached.
  EXPECT_FALSE(gtk_widget_get_visible(main_box));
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
