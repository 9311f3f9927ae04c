// One wheel notch or smooth-scroll event over a slider moves it by exactly
// one of its steps; the slider's change handler does the rest. UI thread only.
#pragma once

#include <gtk/gtk.h>

#include "ui/layout.h"

namespace tonmira::ui {

// Connects the "scroll-event" handlers of all 34 sliders, each holding a
// counted reference to its own slider, released with it.
void attach_scroll_stepping(const WindowWidgets& widgets);

// Handlers of "scroll-event"; data is the slider's GRef<GtkWidget>. Up
// lowers, down raises, whatever the slider's inversion; a smooth scroll
// counts by the sign of its vertical delta only. TRUE when handled.
gboolean on_attenuation_scroll(GtkWidget* slider, GdkEventScroll* event, gpointer data);
gboolean on_time_window_scroll(GtkWidget* slider, GdkEventScroll* event, gpointer data);

}  // namespace tonmira::ui
