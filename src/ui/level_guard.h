// No single key press, click, tap or scroll event makes a column more than
// one page (LOUDEST_STEP_DB) louder. GTK's own Home jumps to 0 dB, and a click in the
// trough warps the knob to the pointer: from -120 dB either is a full-scale
// burst in the listener's headphones. Dragging the knob, the wheel, the
// arrow and Page keys, End and values set by assistive technology are left
// as they are. UI thread only.
#pragma once

#include <gtk/gtk.h>

#include "ui/layout.h"

namespace tonmira::ui {

// Connects the guard's handlers to every attenuation slider. They need no
// data of their own: each reads its slider's adjustment. A keyboard move to
// louder is cut to one page; a press in the trough, with any button or a
// touch, moves one page towards it and GTK never sees it; a press on the
// knob is left to GTK, which starts a drag.
void attach_level_guard(const WindowWidgets& widgets);

}  // namespace tonmira::ui
