#include "ui/layout.h"

#include <string>

#include "ui/slider_values.h"
#include "ui/spoken_scale.h"

namespace tonmira::ui {

namespace {

void pack(GtkWidget* box, GtkWidget* child, gboolean expand, gboolean fill, guint padding) {
  gtk_box_pack_start(GTK_BOX(box), child, expand, fill, padding);
}

GtkWidget* new_vertical_scale(SliderKind kind) {
  GtkWidget* scale = spoken_scale_new(kind);
  gtk_range_set_inverted(GTK_RANGE(scale), TRUE);
  gtk_widget_add_events(scale, GDK_SCROLL_MASK);
  return scale;
}

}  // namespace

WindowWidgets build_layout(GtkWindow* window) {
  WindowWidgets widgets;
  gtk_window_set_default_size(window, WINDOW_WIDTH, WINDOW_HEIGHT);
  gtk_container_set_border_width(GTK_CONTAINER(window), WINDOW_BORDER);

  GtkWidget* main_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_container_add(GTK_CONTAINER(window), main_box);

  // Upper area first: it takes all extra height, the view frame none.
  GtkWidget* panel = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(panel), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_NEVER);
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(panel), FALSE);
  gtk_widget_set_hexpand(panel, TRUE);
  gtk_widget_set_vexpand(panel, TRUE);
  pack(main_box, panel, TRUE, TRUE, 0);

  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_column_spacing(GTK_GRID(grid), 4);
  gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
  gtk_widget_set_margin_start(grid, 4);
  gtk_widget_set_margin_end(grid, 4);
  gtk_widget_set_margin_top(grid, 4);
  gtk_widget_set_margin_bottom(grid, 4);
  gtk_container_add(GTK_CONTAINER(panel), grid);  // GTK puts a viewport between

  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_widget_set_hexpand(frame, TRUE);
  gtk_widget_set_vexpand(frame, FALSE);
  gtk_widget_set_size_request(frame, -1, 380);
  pack(main_box, frame, FALSE, TRUE, 0);

  GtkWidget* view_box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_container_add(GTK_CONTAINER(frame), view_box);

  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_hexpand(area, TRUE);
  gtk_widget_set_vexpand(area, TRUE);
  gtk_widget_set_size_request(area, -1, 360);
  pack(view_box, area, TRUE, TRUE, 6);
  widgets.waveform_area = GRef<GtkWidget>::share(area);
  // Its description, kept by the view, says what its captions say; it
  // takes focus so that a screen reader can be brought to it, and then
  // reads each change, a stopped output or a dropout, as it comes.
  gtk_widget_set_can_focus(area, TRUE);
  AtkObject* view = gtk_widget_get_accessible(area);
  atk_object_set_role(view, ATK_ROLE_CHART);
  atk_object_set_name(view, "Waveform");

  GtkWidget* time_window = new_vertical_scale(SliderKind::time_window);
  atk_object_set_name(gtk_widget_get_accessible(time_window), "Time window");
  gtk_scale_set_draw_value(GTK_SCALE(time_window), TRUE);
  gtk_widget_set_size_request(time_window, 36, 360);
  pack(view_box, time_window, FALSE, FALSE, 6);
  widgets.time_window_slider = GRef<GtkWidget>::share(time_window);

  for (std::size_t i = 0; i < COLUMN_COUNT; ++i) {
    const std::int32_t hz = FREQUENCY_STEPS[i];
    const std::int32_t db = whole_db(ATTENUATION_SLIDER.start);
    GtkWidget* label = gtk_label_new(column_label_text(hz, db).c_str());
    gtk_widget_set_halign(label, GTK_ALIGN_CENTER);

    GtkWidget* slider = new_vertical_scale(SliderKind::attenuation);
    gtk_widget_set_size_request(slider, 12, 420);
    gtk_widget_set_hexpand(slider, FALSE);
    gtk_widget_set_vexpand(slider, TRUE);
    gtk_scale_set_draw_value(GTK_SCALE(slider), FALSE);
    // Both named by the frequency alone: the level is the slider's value,
    // and a screen reader names a slider by the label tied to it, which
    // would say the level twice.
    const std::string name = std::to_string(hz) + " Hz";
    atk_object_set_name(gtk_widget_get_accessible(slider), name.c_str());
    atk_object_set_name(gtk_widget_get_accessible(label), name.c_str());
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), slider);

    widgets.column_labels[i] = GRef<GtkWidget>::share(label);
    widgets.attenuation_sliders[i] = GRef<GtkWidget>::share(slider);
  }
  // A grid lists its children newest first, and the accessible tree
  // follows that list: attached from the right, each slider before its
  // label, the columns read left to right, each label before its slider.
  for (std::size_t i = COLUMN_COUNT; i-- > 0;) {
    const int column = static_cast<int>(i);
    gtk_grid_attach(GTK_GRID(grid), widgets.attenuation_sliders[i].get(), column, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), widgets.column_labels[i].get(), column, 0, 1, 1);
  }

  return widgets;
}

}  // namespace tonmira::ui
