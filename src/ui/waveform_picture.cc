#include "ui/waveform_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "util/numeric.h"

namespace tonmira::ui {

namespace {

constexpr double ZERO_LINE = 0.6;       // of the whole height
constexpr double PEAK_EXCURSION = 0.42;  // of the plot height

// The threshold is compared in single precision, so a sample of exactly
// 1e-9f is silence, and NaN never counts. This runs under the mutex and a
// silent ring is read to the end, so it is written to vectorise at -O2:
// fixed blocks without an early exit, and an int accumulator (g++ 12 leaves
// a bool one scalar). Stopping at a block boundary gives the same answer
// as stopping at the first loud sample.
bool any_above_threshold(const float* samples, std::size_t count) {
  constexpr float threshold = 1e-9f;
  constexpr std::size_t block = 256;
  std::size_t i = 0;
  for (; i + block <= count; i += block) {
    int loud = 0;
    for (std::size_t j = 0; j < block; ++j) loud |= std::fabs(samples[i + j]) > threshold ? 1 : 0;
    if (loud) return true;
  }
  for (; i < count; ++i)
    if (std::fabs(samples[i]) > threshold) return true;
  return false;
}

}  // namespace

std::size_t window_length(std::uint32_t sample_rate, double time_window,
                          std::size_t ring_length) {
  const auto raw =
      round_saturating<std::uint64_t>(static_cast<double>(sample_rate) * time_window);
  if (raw < 2) return 2;
  if (raw > ring_length) return ring_length;
  return static_cast<std::size_t>(raw);
}

bool take_snapshot(tone::SharedTone& shared, WaveformSnapshot& out) {
  auto guard = shared.lock();
  if (!guard.usable()) return false;
  const tone::ToneState& s = *guard;

  const float* ring = s.capture.data();
  const std::size_t ring_length = s.capture.size();
  // The snapshot bound only matters if someone resized the ring.
  const std::size_t n = window_length(s.sample_rate, s.time_window,
                                      std::min(ring_length, SNAPSHOT_CAPACITY));
  const std::size_t start =
      (static_cast<std::size_t>(s.write_index % ring_length) + (ring_length - n)) % ring_length;
  const std::size_t first = std::min(n, ring_length - start);
  std::memcpy(out.samples.data(), ring + start, first * sizeof(float));
  std::memcpy(out.samples.data() + first, ring, (n - first) * sizeof(float));

  out.count = n;
  out.gain = s.gain;
  out.time_window = s.time_window;
  out.frequency_hz = s.frequency_hz;
  out.sample_rate = s.sample_rate;
  out.has_signal = any_above_threshold(ring, ring_length);
  out.output = s.output;
  out.output.error.back() = '\0';
  return true;
}

double shown_amplitude(const WaveformSnapshot& snap) { return snap.gain * tone::HEADROOM; }

double zoom_for(double amplitude) { return amplitude > 0.0 ? 1.0 / amplitude : 1.0; }

bool shows_trace(const WaveformSnapshot& snap) { return snap.has_signal && !snap.output.stopped; }

// One point per pixel column, the sample picked by the truncated
// proportional index: no envelope, no averaging, no clipping.
void trace_points(const WaveformSnapshot& snap, int width, int height, double zoom,
                  std::vector<double>& y) {
  const double h = height;
  const double plot_width = static_cast<double>(width) - 28.0;
  const int columns = std::max(width - 28, 0);
  const double baseline = ZERO_LINE * h;
  const double scale = (h - 34.0) * PEAK_EXCURSION;
  const std::size_t last = snap.count == 0 ? 0 : snap.count - 1;
  y.resize(static_cast<std::size_t>(columns));
  for (int c = 0; c < columns; ++c) {
    const double t = c == 0 ? 0.0 : c / (plot_width - 1.0);
    const auto k = std::min(static_cast<std::size_t>(t * static_cast<double>(last)), last);
    y[static_cast<std::size_t>(c)] = baseline - (static_cast<double>(snap.samples[k]) * zoom) * scale;
  }
}

void draw_plot(cairo_t* cr, double w, double h) {
  cairo_set_source_rgb(cr, 0.08, 0.08, 0.10);
  cairo_paint(cr);

  cairo_set_source_rgb(cr, 0.18, 0.18, 0.22);
  cairo_rectangle(cr, 0.5, 0.5, w - 1.0, h - 1.0);
  cairo_stroke(cr);

  cairo_set_source_rgba(cr, 0.35, 0.35, 0.40, 0.7);
  cairo_set_line_width(cr, 1.0);
  for (int i = 0; i <= 8; ++i) {
    const double y = i * (h - 34.0) * 0.125 + PLOT_MARGIN;
    cairo_move_to(cr, PLOT_MARGIN, y);
    cairo_line_to(cr, w - PLOT_MARGIN, y);
  }
  for (int j = 0; j <= 10; ++j) {
    const double x = j * (w - 28.0) / 10.0 + PLOT_MARGIN;
    cairo_move_to(cr, x, PLOT_MARGIN);
    cairo_line_to(cr, x, h - 20.0);
  }
  cairo_stroke(cr);

  cairo_set_source_rgba(cr, 0.85, 0.85, 0.88, 0.8);
  cairo_set_line_width(cr, 1.3);
  cairo_move_to(cr, PLOT_MARGIN, ZERO_LINE * h);
  cairo_line_to(cr, w - PLOT_MARGIN, ZERO_LINE * h);
  cairo_stroke(cr);
}

void set_trace_colour(cairo_t* cr) { cairo_set_source_rgb(cr, 0.20, 0.90, 0.30); }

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
    cairo_move_to(cr, 20.0, ZERO_LINE * h - 10.0);
    const bool stopped = notice_ == Notice::stopped;
    cairo_show_text(cr, stopped ? "Audio output stopped" : "No recent tone output");
    if (stopped) {
      cairo_set_font_size(cr, 12.0);
      // Clear of the zero line, which the first line's capitals would touch.
      cairo_move_to(cr, 20.0, ZERO_LINE * h + 16.0);
      cairo_show_text(cr, stop_.what.c_str());
      cairo_move_to(cr, 20.0, ZERO_LINE * h + 33.0);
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
