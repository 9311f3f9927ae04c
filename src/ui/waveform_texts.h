// The waveform view's texts: its captions and notices, drawn, described in
// words for assistive technology, and keyed for the layer that keeps them.
// GTK-free.
#pragma once

#include <cairo.h>

#include <array>

#include "ui/caption.h"
#include "ui/stop_notice.h"
#include "ui/waveform_snapshot.h"

namespace tonmira::ui {

// Where the time-window caption starts in a view `width` wide, for a
// caption `advance` wide: at its place, W − 320 (W − 360 for the longer
// form a short window gets), unless the font is too wide for the room
// there; then it ends at the plot's right edge, so that the sample rate is
// never cut off. With the common sans fonts the latter is the rule.
double window_caption_x(double width, bool short_window, double advance);

// Every text the view shows, formatted once per draw. They change only
// when the record does, so a layer that holds them needs redrawing only
// when key() changes. Holds a pointer into the snapshot, so it must not
// outlive it.
class WaveformTexts {
 public:
  WaveformTexts(const WaveformSnapshot& snap, double amplitude, double zoom);
  WaveformTexts(const WaveformSnapshot&&, double, double) = delete;

  void draw(cairo_t* cr, double width, double height);
  // What the texts say, as one text for the view's accessible description.
  void describe(std::array<char, 1024>& out);
  // Everything the texts' pixels depend on.
  Caption key();

 private:
  enum class Notice { none, silence, stopped };
  Caption frequency_, level_, window_;
  bool short_window_ = false;
  Notice notice_ = Notice::none;
  StopNotice stop_;  // its lines, once stopped
  bool dropout_ = false;
};

}  // namespace tonmira::ui
