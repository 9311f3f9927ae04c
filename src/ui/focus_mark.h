// Focus that can be seen among 33 thin sliders that look alike: a solid
// ring in the theme's selection colour round the focused slider's trough,
// and a bar under its column's label. Changes no size, colour or text the
// window has otherwise. UI thread only.
#pragma once

#include "ui/layout.h"

namespace tonmira::ui {

// The style class a column label carries while its slider has focus.
inline constexpr const char* FOCUSED_COLUMN_CLASS = "focused-column";

// Styles the sliders and labels, and connects each attenuation slider's
// focus handlers, holding a counted reference to its label.
void attach_focus_marks(const WindowWidgets& widgets);

}  // namespace tonmira::ui
