// On X11 the waveform area paints straight onto an X window of its own
// rather than into GTK's paint buffer. It is redrawn every 16 ms and covers
// all its pixels in one opaque copy, so the buffer's clear and the second
// copy onto the window are only cost, and the X server pays it each frame.
// Other displays keep GTK's buffer: a native child there is a subsurface.
#pragma once

#include <gtk/gtk.h>

namespace tonmira::ui {

// For a widget whose "draw" paints every pixel of its allocation opaquely,
// before the widget is realized. A no-op off X11.
void paint_unbuffered_on_x11(GtkWidget* area);

}  // namespace tonmira::ui
