// The waveform view: a dark plot with grid and zero line, the most recent
// samples of the capture ring as one trace scaled to the configured tone
// amplitude, and three caption lines, with the focus ring around them and
// the accessible description beside them. Runs on the UI thread, inside
// "draw" only, and never queues a redraw itself; the draw proper is
// waveform_render.h.
#pragma once

#include <gtk/gtk.h>

#include "tone/tone_state.h"
#include "ui/layout.h"

namespace tonmira::ui {

// Connects the view's "draw" handler to the waveform area. The connection holds one
// reference to the record, and the view's cache, until the widget is
// destroyed.
void attach_waveform_view(const WindowWidgets& widgets, const tone::ToneRef& shared);

}  // namespace tonmira::ui
