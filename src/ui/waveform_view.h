// The waveform view: a dark plot with grid and zero line, the most recent
// samples of the capture ring as one trace scaled to the configured tone
// amplitude, and three caption lines, with the focus ring around them; and
// its accessible description, which says the captions and notices in
// words. Runs on the UI thread and never queues a redraw itself; the draw
// proper is waveform_render.h.
#pragma once

#include <gtk/gtk.h>

#include "tone/tone_state.h"
#include "ui/layout.h"

namespace tonmira::ui {

// Connects the view's "draw" handler to the waveform area. The connection holds one
// reference to the record, and the view's cache, until the widget is
// destroyed.
void attach_waveform_view(const WindowWidgets& widgets, const tone::ToneRef& shared);

// Sets the view's accessible description to what its texts say now, from
// a hold of its own, so that the words follow the record and the output
// whether the view is drawn or not (a window that is minimised or on
// another workspace is not): the redraw timer runs it after each look of
// the output watch. Only a change is set, since each one is an event to
// every assistive client; an unusable record says nothing.
void describe_waveform(GtkWidget* area, tone::SharedTone& shared);

}  // namespace tonmira::ui
