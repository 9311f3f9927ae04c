/*
 * Formats the readings once, in the constructor, and serves the stored strings in three ways:
 * painted at set places, joined into sentences, and strung together as a key. Because all of them
 * read the same strings and flags, the description and the key follow what is drawn. Stopped
 * output outranks the silence and dropout notices.
 */
#include "ui/waveform_texts.h"

#include <algorithm>
#include <string_view>

#include "ui/plot_geometry.h"

namespace tonmira::ui {

namespace {

// The notices, drawn and described alike.
constexpr const char* STOPPED_HEADING = "Audio output stopped";
constexpr const char* SILENCE_NOTICE = "No recent tone output";
constexpr const char* DROPOUT_NOTICE = "Dropout during this tone";

}  // namespace

WaveformTexts::WaveformTexts(const WaveformReadings& snap, double amplitude, double zoom) {
  frequency_.text("Frequency: ").integer(snap.frequency_hz).text(" Hz");
  level_.text("Amplitude: ").fixed(amplitude, 8);
  level_.text("  |  Output: ").fixed(amplitude * 100.0, 6);
  level_.text("%  |  Zoom: x").fixed(zoom, 2);
  window_.text("Time Window: ").fixed(snap.time_window, 3).text(" s");
  // A window of 0.005 s gets 5.0 ms added, one of exactly 0.01 s does not. The flag also tells
  // draw to start the longer caption further left.
  short_window_ = snap.time_window < 0.01;
  if (short_window_) window_.text(" (").fixed(snap.time_window * 1000.0, 1).text(" ms)");
  window_.text("  |  Sample Rate: ").integer(snap.sample_rate).text(" Hz");
  if (snap.output_stopped) {
    notice_ = Notice::stopped;
    stop_ = stop_notice(snap.output);
  } else if (!snap.has_signal) {
    notice_ = Notice::silence;
  }
  // Can accompany the silence notice, but gives way to the stopped one.
  dropout_ = snap.output.dropout && !snap.output_stopped;
}

// The width cancels out of the comparison: the edge wins once advance exceeds 320 − PLOT_MARGIN,
// or 360 − PLOT_MARGIN for the short form. In a view 300 wide the result is at most -20, so the
// caption's start leaves the view, not its end.
double window_caption_x(double width, bool short_window, double advance) {
  const double place = width - (short_window ? 360.0 : 320.0);
  return std::min(place, width - PLOT_MARGIN - advance);
}

void WaveformTexts::draw(cairo_t* cr, double w, double h) const {
  const PlotBox plot{w, h};
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);

  cairo_set_font_size(cr, 17.0);
  cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.95);
  cairo_move_to(cr, 20.0, 28.0);
  cairo_show_text(cr, frequency_.c_str());

  cairo_set_font_size(cr, 15.0);
  cairo_move_to(cr, 20.0, 50.0);
  cairo_show_text(cr, level_.c_str());

  cairo_set_font_size(cr, 13.0);
  cairo_set_source_rgba(cr, 0.85, 0.90, 1.0, 0.85);
  cairo_text_extents_t extents;
  // Measured after the size is set, since the extents follow the context's current font.
  cairo_text_extents(cr, window_.c_str(), &extents);
  cairo_move_to(cr, window_caption_x(w, short_window_, extents.x_advance), 28.0);
  cairo_show_text(cr, window_.c_str());

  cairo_set_font_size(cr, 12.0);
  cairo_set_source_rgba(cr, 0.75, 0.80, 0.90, 0.85);
  cairo_move_to(cr, PLOT_MARGIN, h - 6.0);
  cairo_show_text(cr, "-");
  cairo_move_to(cr, w - 42.0, h - 6.0);
  cairo_show_text(cr, "now");

  // Either notice implies that shows_trace is false, so the middle of the plot is free for these
  // lines.
  if (notice_ != Notice::none) {
    cairo_set_font_size(cr, 14.0);
    cairo_set_source_rgba(cr, 0.90, 0.75, 0.30, 0.95);
    cairo_move_to(cr, 20.0, plot.zero_line() - 10.0);
    const bool stopped = notice_ == Notice::stopped;
    cairo_show_text(cr, stopped ? STOPPED_HEADING : SILENCE_NOTICE);
    if (stopped) {
      cairo_set_font_size(cr, 12.0);
      // Clear of the zero line, which the first line's capitals would touch.
      cairo_move_to(cr, 20.0, plot.zero_line() + 16.0);
      cairo_show_text(cr, stop_.what.c_str());
      cairo_move_to(cr, 20.0, plot.zero_line() + 33.0);
      cairo_show_text(cr, stop_.next.c_str());
    }
  }
  // Under the captions, at the plot's top left, where it hides none of them.
  if (dropout_) {
    // Unlike the notices above, this one can appear while the trace is shown.
    cairo_set_font_size(cr, 13.0);
    cairo_set_source_rgba(cr, 1.0, 0.45, 0.35, 0.95);
    cairo_move_to(cr, 20.0, 72.0);
    cairo_show_text(cr, DROPOUT_NOTICE);
  }
}

ViewText WaveformTexts::describe() const {
  ViewText d;
  d.text(frequency_.view()).text(". ").text(level_.view()).text(". ").text(window_.view());
  d.text(".");
  if (notice_ == Notice::stopped) {
    d.text(" ").text(STOPPED_HEADING).text(". ").text(stop_.what.view()).text(". ");
    d.text(stop_.next.view());
  }
  if (notice_ == Notice::silence) d.text(" ").text(SILENCE_NOTICE).text(".");
  if (dropout_) d.text(" ").text(DROPOUT_NOTICE).text(".");
  // The captions' separators would be read out as symbols.
  constexpr std::string_view bar = "  |  ";
  // A view into d, which must stay alive and unchanged until the loop ends.
  std::string_view text = d.view();
  ViewText out;
  while (!text.empty()) {
    const std::size_t at = text.find(bar);
    // Without a further bar, at is npos and substr takes the whole rest, so the last piece is
    // copied before the break. Each replacement turns five characters into two, so the result is
    // never longer than d.
    out.text(text.substr(0, at));
    if (at == std::string_view::npos) break;
    out.text(", ");
    text.remove_prefix(at + bar.size());
  }
  return out;
}

// Line breaks keep neighbouring fields from running together. The short-window flag needs no
// entry, as it shows in the caption's milliseconds. The view's size is left out although draw
// places text by it: ensure_plot_layer drops the texts layer when the size changes.
ViewText WaveformTexts::key() const {
  ViewText k;
  k.text(frequency_.view()).text("\n").text(level_.view()).text("\n").text(window_.view());
  k.text(notice_ == Notice::none ? "\n-" : notice_ == Notice::silence ? "\ns" : "\nx");
  k.text(dropout_ ? "d\n" : "-\n").text(stop_.what.view()).text("\n").text(stop_.next.view());
  return k;
}

}  // namespace tonmira::ui
