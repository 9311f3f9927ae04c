// A vertical GtkScale whose accessible reads its value the way the window
// shows it ("-40 dB", "0.500 seconds"). GTK's own reads the bare number, so
// a screen reader says "39" for a column at -39 dB.
#pragma once

#include <gtk/gtk.h>

#include "ui/slider_values.h"

G_BEGIN_DECLS

#define TONMIRA_TYPE_SPOKEN_SCALE tonmira_spoken_scale_get_type()
G_DECLARE_FINAL_TYPE(TonmiraSpokenScale, tonmira_spoken_scale, TONMIRA, SPOKEN_SCALE, GtkScale)

G_END_DECLS

namespace tonmira::ui {

// A scale of that kind at its start value, with the kind's range, step,
// page and digits.
GtkWidget* spoken_scale_new(SliderKind kind);

}  // namespace tonmira::ui
