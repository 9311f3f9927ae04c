// One wheel notch or smooth-scroll event over a slider moves it by exactly
// one of its steps; the slider's change handler does the rest. UI thread only.
#pragma once

#include <gtk/gtk.h>

#include "ui/layout.h"

namespace tonmira::ui {

// Connects the "scroll-event" handlers of all 34 sliders, each holding a
// counted reference to its own slider, released with it. Up lowers, down
// raises, whatever the slider's inversion; a smooth scroll counts by the
// sign of its vertical delta only; any other event is left to GTK.
void attach_scroll_stepping(const WindowWidgets& widgets);

}  // namespace tonmira::ui
