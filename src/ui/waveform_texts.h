// The waveform view's texts: its captions and notices, drawn, described in
// words for assistive technology, and keyed for the layer that keeps them.
// GTK-free.
#pragma once

#include <cairo.h>

#include "ui/stop_notice.h"
#include "ui/waveform_snapshot.h"
#include "util/fixed_text.h"

namespace tonmira::ui {

// Where the time-window caption starts in a view `width` wide, for a
// caption `advance` wide: at its place, W − 320 (W − 360 for the longer
// form a short window gets), unless the font is too wide for the room
// there; then it ends at the plot's right edge, so that the sample rate is
// never cut off. Which of the two a caption takes depends on its width
// alone, never on W: in DejaVu Sans Bold, Debian's sans, every caption is
// too wide for its place and ends at the edge; a narrower sans keeps it.
double window_caption_x(double width, bool short_window, double advance);

// One caption line. A value from a sane record needs a few dozen
// characters; an absurd one (a gain of 1e300) is left out.
using CaptionLine = FixedText<128>;
// Room for every caption and notice line with the words between them, so
// that neither the key nor the description is ever cut.
using ViewText = FixedText<3 * CaptionLine::capacity + 2 * NoticeLine::capacity + 128>;

// Every text the view shows, formatted from copies of the readings: once
// per draw, and once per redraw tick for the description. They change only
// when the record or the output status does, so a layer that holds them
// needs redrawing only when key() changes.
class WaveformTexts {
 public:
  WaveformTexts(const WaveformReadings& snap, double amplitude, double zoom);

  void draw(cairo_t* cr, double width, double height) const;
  // What the texts say, as one text for the view's accessible description.
  ViewText describe() const;
  // Everything the texts' pixels depend on.
  ViewText key() const;

 private:
  enum class Notice { none, silence, stopped };
  CaptionLine frequency_, level_, window_;
  bool short_window_ = false;
  Notice notice_ = Notice::none;
  StopNotice stop_;  // its lines, once stopped
  bool dropout_ = false;
};

}  // namespace tonmira::ui
