// The change handlers of the 34 sliders: an attenuation change restarts the
// burst at its column's frequency and renames the window; the time-window
// slider sets the span the waveform view shows. UI thread only.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>

#include "tone/tone_state.h"
#include "ui/layout.h"

namespace tonmira::ui {

// Connects the "value-changed" handlers of the time-window slider and of
// every attenuation slider. Runs no handler itself.
void attach_tone_controls(const WindowWidgets& widgets, const tone::ToneRef& state,
                          GtkWindow* window);

// When a critical section took the record's lock and when it let it go.
struct HoldSpan {
  std::chrono::steady_clock::time_point taken, released;
};

// An attenuation change's critical section, the hold the audio thread waits
// for: under the record's lock, restarts the burst at `hz` attenuated by `db`
// and renames `window` after it. The new title is announced to assistive
// technology after the lock is let go, before this returns. Does neither,
// and returns false, when the record is unusable or the output stopped.
// Its own function so that hold_bench times the code the handler runs;
// `span`, if given, gets the hold's ends.
bool restart_and_rename(tone::SharedTone& state, GtkWindow* window, std::int32_t hz,
                        std::int32_t db, HoldSpan* span = nullptr);

}  // namespace tonmira::ui
