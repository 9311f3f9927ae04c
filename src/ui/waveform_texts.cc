#include "ui/waveform_texts.h"

#include <algorithm>
#include <string_view>

#include "ui/plot_geometry.h"

namespace tonmira::ui {

WaveformTexts::WaveformTexts(const WaveformSnapshot& snap, double amplitude, double zoom) {
  frequency_.text("Frequency: ").integer(snap.frequency_hz).text(" Hz");
  level_.text("Amplitude: ").fixed(amplitude, 8);
  level_.text("  |  Output: ").fixed(amplitude * 100.0, 6);
  level_.text("%  |  Zoom: x").fixed(zoom, 2);
  window_.text("Time Window: ").fixed(snap.time_window, 3).text(" s");
  short_window_ = snap.time_window < 0.01;
  if (short_window_) window_.text(" (").fixed(snap.time_window * 1000.0, 1).text(" ms)");
  window_.text("  |  Sample Rate: ").integer(snap.sample_rate).text(" Hz");
  if (snap.output.stopped) {
    notice_ = Notice::stopped;
    stop_ = stop_notice(snap.output);
  } else if (!snap.has_signal) {
    notice_ = Notice::silence;
  }
  dropout_ = snap.output.dropout && !snap.output.stopped;
}

double window_caption_x(double width, bool short_window, double advance) {
  const double place = width - (short_window ? 360.0 : 320.0);
  return std::min(place, width - PLOT_MARGIN - advance);
}

void WaveformTexts::draw(cairo_t* cr, double w, double h) {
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
  cairo_text_extents(cr, window_.c_str(), &extents);
  cairo_move_to(cr, window_caption_x(w, short_window_, extents.x_advance), 28.0);
  cairo_show_text(cr, window_.c_str());

  cairo_set_font_size(cr, 12.0);
  cairo_set_source_rgba(cr, 0.75, 0.80, 0.90, 0.85);
  cairo_move_to(cr, PLOT_MARGIN, h - 6.0);
  cairo_show_text(cr, "-");
  cairo_move_to(cr, w - 42.0, h - 6.0);
  cairo_show_text(cr, "now");

  if (notice_ != Notice::none) {
    cairo_set_font_size(cr, 14.0);
    cairo_set_source_rgba(cr, 0.90, 0.75, 0.30, 0.95);
    cairo_move_to(cr, 20.0, plot.zero_line() - 10.0);
    const bool stopped = notice_ == Notice::stopped;
    cairo_show_text(cr, stopped ? "Audio output stopped" : "No recent tone output");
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
    cairo_set_font_size(cr, 13.0);
    cairo_set_source_rgba(cr, 1.0, 0.45, 0.35, 0.95);
    cairo_move_to(cr, 20.0, 72.0);
    cairo_show_text(cr, "Dropout during this tone");
  }
}

void WaveformTexts::describe(std::array<char, 1024>& out) {
  Caption d;
  d.text(frequency_.c_str()).text(". ").text(level_.c_str()).text(". ").text(window_.c_str());
  d.text(".");
  if (notice_ == Notice::stopped) {
    d.text(" Audio output stopped. ").text(stop_.what.c_str()).text(". ");
    d.text(stop_.next.c_str());
  }
  if (notice_ == Notice::silence) d.text(" No recent tone output.");
  if (dropout_) d.text(" Dropout during this tone.");
  // The captions' separators would be read out as symbols.
  constexpr std::string_view bar = "  |  ";
  std::string_view text(d.c_str());
  std::size_t n = 0;
  while (!text.empty() && n + 2 < out.size()) {
    if (text.starts_with(bar)) {
      out[n++] = ',';
      out[n++] = ' ';
      text.remove_prefix(bar.size());
    } else {
      out[n++] = text.front();
      text.remove_prefix(1);
    }
  }
  out[n] = '\0';
}

Caption WaveformTexts::key() {
  Caption k;
  k.text(frequency_.c_str()).text("\n").text(level_.c_str()).text("\n").text(window_.c_str());
  k.text(notice_ == Notice::none ? "\n-" : notice_ == Notice::silence ? "\ns" : "\nx");
  k.text(dropout_ ? "d\n" : "-\n").text(stop_.what.c_str()).text("\n").text(stop_.next.c_str());
  return k;
}

}  // namespace tonmira::ui
