// The widget tree as a test reaches it from the window alone.
#pragma once

#include <gtk/gtk.h>

#include <vector>

namespace tonmira::testing {

// A container's children in its own order (a GtkGrid's: newest first).
inline std::vector<GtkWidget*> children(GtkWidget* container) {
  std::vector<GtkWidget*> out;
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* l = list; l; l = l->next) out.push_back(GTK_WIDGET(l->data));
  g_list_free(list);
  return out;
}

// The first widget of `type` at or below root, depth first in the
// containers' child order; null when there is none.
inline GtkWidget* find_widget(GtkWidget* root, GType type) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  for (GtkWidget* kid : children(root))
    if (GtkWidget* found = find_widget(kid, type)) return found;
  return nullptr;
}

// The attenuation slider of `column`: the window's grid holds the labels in
// row 0 and the sliders in row 1.
inline GtkRange* column_slider(GtkWindow* window, int column) {
  auto* grid = GTK_GRID(find_widget(GTK_WIDGET(window), GTK_TYPE_GRID));
  return GTK_RANGE(gtk_grid_get_child_at(grid, column, 1));
}

}  // namespace tonmira::testing
