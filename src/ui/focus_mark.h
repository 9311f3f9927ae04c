// Focus that can be seen among thin sliders that look alike: a solid
// ring in the theme's selection colour round the focused slider's trough,
// and a bar under its column's label, both shown when GTK shows focus.
// Changes no size, colour or text the window has otherwise. UI thread only.
#pragma once

#include "ui/layout.h"

namespace tonmira::ui {

// The style class a column label carries while its slider has focus.
inline constexpr const char* FOCUSED_COLUMN_CLASS = "focused-column";

// Styles the sliders and labels, and connects the focus handlers of each
// attenuation slider, which keeps a counted reference to its label, and of
// the window the widgets are in.
void attach_focus_marks(const WindowWidgets& widgets);

}  // namespace tonmira::ui
