// The program's own values, for the scripts that must know them, as shell
// assignments (NAME=VALUE, one a line, the value quoted for the shell), so
// that no script writes them again.
//   program_values selection   the preferred rates, most preferred first,
//                              and the selection's error when none fits
//   program_values layout      where the window's parts lie at the size it
//                              opens with, in its own pixels: the window,
//                              the sliders' panel, the first column's slider
//                              and the time-window slider, from the real
//                              widget tree laid out, so it needs a display
// Exit 2 on a bad command, 1 when the layout cannot be made.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "tone/output_config.h"
#include "tone/output_selection.h"
#include "ui/layout.h"

namespace {

using namespace tonmira;

void assign(const char* name, std::string_view value) {
  std::string quoted = "'";
  for (const char ch : value) {
    if (ch == '\'')
      quoted += "'\\''";
    else
      quoted += ch;
  }
  std::printf("%s=%s'\n", name, quoted.c_str());
}

void assign(const char* name, int value) { assign(name, std::to_string(value)); }

int selection() {
  std::string rates;
  for (const std::uint32_t rate : tone::PREFERRED_SAMPLE_RATES) {
    if (!rates.empty()) rates += ' ';
    rates += std::to_string(rate);
  }
  assign("PREFERRED_RATES", rates);
  const auto none = tone::select_output_config({});
  assign("NO_RATE_ERROR", none ? std::string() : none.error().message);
  return 0;
}

// A widget's box in the window's coordinates.
void assign_box(const char* prefix, GtkWidget* widget, GtkWidget* window) {
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(widget, window, 0, 0, &x, &y);
  const std::string p(prefix);
  assign((p + "_LEFT").c_str(), x);
  assign((p + "_TOP").c_str(), y);
  assign((p + "_RIGHT").c_str(), x + gtk_widget_get_allocated_width(widget));
  assign((p + "_BOTTOM").c_str(), y + gtk_widget_get_allocated_height(widget));
}

int layout() {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "program_values: no display\n");
    return 1;
  }
  // Never shown: laid out at the window's default size as a window manager
  // would give it, which is how the scripts' windows open.
  GtkWidget* window = gtk_offscreen_window_new();
  const ui::WindowWidgets widgets = ui::build_layout(GTK_WINDOW(window));
  gtk_widget_show_all(window);
  int width = 0, height = 0;
  gtk_window_get_default_size(GTK_WINDOW(window), &width, &height);
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_width(window, &minimum, &natural);
  gtk_widget_get_preferred_height_for_width(window, width, &minimum, &natural);
  GtkAllocation all{0, 0, width, height};
  gtk_widget_size_allocate(window, &all);

  assign("WINDOW_WIDTH", width);
  assign("WINDOW_HEIGHT", height);
  GtkWidget* first_column = widgets.attenuation_sliders.front().get();
  assign_box("PANEL", gtk_widget_get_ancestor(first_column, GTK_TYPE_SCROLLED_WINDOW), window);
  assign_box("COLUMN_SLIDER", first_column, window);
  assign_box("TIME_SLIDER", widgets.time_window_slider.get(), window);
  gtk_widget_destroy(window);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view what = argc == 2 ? argv[1] : "";
  if (what == "selection") return selection();
  if (what == "layout") return layout();
  std::fprintf(stderr, "usage: %s selection|layout\n", argv[0]);
  return 2;
}
