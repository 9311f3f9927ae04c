// A vertical GtkScale whose accessible reads its value the way the window
// shows it ("-40 dB", "0.500 seconds"). GTK's own reads the bare number, so
// a screen reader says "39" for a column at -39 dB.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>

namespace tonmira::ui {

enum class ValueReading {
  attenuation,  // whole dB below full scale: "-40 dB"
  seconds,      // three decimals, as the scale draws them: "0.500 seconds"
};

// The same adjustment and digits as gtk_scale_new_with_range, vertical.
GtkWidget* spoken_scale_new(double min, double max, double step, ValueReading reading);

// What the accessible of a scale with this reading says for value; always
// NUL-terminated, cut to size.
void spoken_value(ValueReading reading, double value, char* out, std::size_t size);

}  // namespace tonmira::ui
