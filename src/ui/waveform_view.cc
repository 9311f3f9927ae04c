#include "ui/waveform_view.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#include "ui/direct_paint.h"
#include "util/numeric.h"

namespace tonmira::ui {

using raster::CairoPtr;

namespace {

constexpr double PLOT_MARGIN = 14.0;
constexpr double ZERO_LINE = 0.6;       // of the whole height
constexpr double PEAK_EXCURSION = 0.42;  // of the plot height

// One caption line in a fixed buffer. Numbers go through to_chars, which
// formats like printf in the C locale: GTK sets the user's locale, and a
// decimal comma must not creep into the captions.
class Caption {
 public:
  Caption& text(std::string_view s) {
    const std::size_t n = std::min(s.size(), room());
    std::memcpy(buf_.data() + len_, s.data(), n);
    len_ += n;
    return *this;
  }
  template <class Int>
  Caption& integer(Int v) {
    return advance(std::to_chars(end(), limit(), v));
  }
  Caption& fixed(double v, int decimals) {
    return advance(std::to_chars(end(), limit(), v, std::chars_format::fixed, decimals));
  }
  const char* c_str() {
    buf_[len_] = '\0';
    return buf_.data();
  }

 private:
  // Values from a sane record need a few dozen characters; an absurd one
  // (a gain of 1e300) is dropped rather than overrun the buffer.
  Caption& advance(std::to_chars_result r) {
    if (r.ec == std::errc()) len_ = static_cast<std::size_t>(r.ptr - buf_.data());
    return *this;
  }
  std::size_t room() const { return buf_.size() - 1 - len_; }
  char* end() { return buf_.data() + len_; }
  char* limit() { return buf_.data() + buf_.size() - 1; }

  std::array<char, 512> buf_{};
  std::size_t len_ = 0;
};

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

void draw_background(cairo_t* cr, double w, double h) {
  cairo_set_source_rgb(cr, 0.08, 0.08, 0.10);
  cairo_paint(cr);

  // No line width yet: the frame keeps the one the context came with.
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

// Every text the view shows, formatted once per draw. They change only
// when the record does, so the layer that holds them is redrawn only then.
struct ViewTexts {
  enum class Notice { none, silence, stopped };
  Caption frequency, level, window;
  bool short_window = false;
  Notice notice = Notice::none;
  const char* error = "";
  bool dropout = false;

  ViewTexts(const WaveformSnapshot& snap, double amplitude, double zoom) {
    frequency.text("Frequency: ").integer(snap.frequency_hz).text(" Hz");
    level.text("Amplitude: ").fixed(amplitude, 8);
    level.text("  |  Output: ").fixed(amplitude * 100.0, 6);
    level.text("%  |  Zoom: x").fixed(zoom, 2);
    window.text("Time Window: ").fixed(snap.time_window, 3).text(" s");
    short_window = snap.time_window < 0.01;
    if (short_window) window.text(" (").fixed(snap.time_window * 1000.0, 1).text(" ms)");
    window.text("  |  Sample Rate: ").integer(snap.sample_rate).text(" Hz");
    if (snap.output_stopped) {
      notice = Notice::stopped;
      error = snap.output_error.data();
    } else if (!snap.has_signal) {
      notice = Notice::silence;
    }
    dropout = snap.dropout && !snap.output_stopped;
  }

  // What the texts say, as one text for the view's accessible description.
  void describe(std::array<char, 1024>& out) {
    Caption d;
    d.text(frequency.c_str()).text(". ").text(level.c_str()).text(". ").text(window.c_str());
    d.text(".");
    if (notice == Notice::stopped) d.text(" Audio output stopped: ").text(error).text(".");
    if (notice == Notice::silence) d.text(" No recent tone output.");
    if (dropout) d.text(" Dropout during this tone.");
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

  // Everything the texts' pixels depend on, for the cache to compare.
  Caption key() {
    Caption k;
    k.text(frequency.c_str()).text("\n").text(level.c_str()).text("\n").text(window.c_str());
    k.text(notice == Notice::none ? "\n-" : notice == Notice::silence ? "\ns" : "\nx");
    k.text(dropout ? "d\n" : "-\n").text(error);
    return k;
  }
};

void draw_texts(cairo_t* cr, double w, double h, ViewTexts& t) {
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);

  cairo_set_font_size(cr, 17.0);
  cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.95);
  cairo_move_to(cr, 20.0, 28.0);
  cairo_show_text(cr, t.frequency.c_str());

  cairo_set_font_size(cr, 15.0);
  cairo_move_to(cr, 20.0, 50.0);
  cairo_show_text(cr, t.level.c_str());

  cairo_set_font_size(cr, 13.0);
  cairo_set_source_rgba(cr, 0.85, 0.90, 1.0, 0.85);
  cairo_move_to(cr, w - (t.short_window ? 360.0 : 320.0), 28.0);
  cairo_show_text(cr, t.window.c_str());

  cairo_set_font_size(cr, 12.0);
  cairo_set_source_rgba(cr, 0.75, 0.80, 0.90, 0.85);
  cairo_move_to(cr, PLOT_MARGIN, h - 6.0);
  cairo_show_text(cr, "-");
  cairo_move_to(cr, w - 42.0, h - 6.0);
  cairo_show_text(cr, "now");

  if (t.notice != ViewTexts::Notice::none) {
    cairo_set_font_size(cr, 14.0);
    cairo_set_source_rgba(cr, 0.90, 0.75, 0.30, 0.95);
    cairo_move_to(cr, 20.0, ZERO_LINE * h - 10.0);
    const bool stopped = t.notice == ViewTexts::Notice::stopped;
    cairo_show_text(cr, stopped ? "Audio output stopped" : "No recent tone output");
    if (stopped) {
      cairo_set_font_size(cr, 12.0);
      cairo_move_to(cr, 20.0, ZERO_LINE * h + 10.0);
      cairo_show_text(cr, t.error);
    }
  }
  // Under the captions, at the plot's top left, where it hides none of them.
  if (t.dropout) {
    cairo_set_font_size(cr, 13.0);
    cairo_set_source_rgba(cr, 1.0, 0.45, 0.35, 0.95);
    cairo_move_to(cr, 20.0, 72.0);
    cairo_show_text(cr, "Dropout during this tone");
  }
}

bool shows_trace(const WaveformSnapshot& snap) { return snap.has_signal && !snap.output_stopped; }

double zoom_for(double amplitude) { return amplitude > 0.0 ? 1.0 / amplitude : 1.0; }

void set_trace_colour(cairo_t* cr) { cairo_set_source_rgb(cr, 0.20, 0.90, 0.30); }

void paint_layer(cairo_t* cr, cairo_surface_t* layer) {
  cairo_set_source_surface(cr, layer, 0.0, 0.0);
  cairo_paint(cr);
}

// A surface like the target, at its device scale; opaque, like the plot.
CairoPtr<cairo_surface_t> make_layer(cairo_t* cr, int width, int height) {
  return CairoPtr<cairo_surface_t>(cairo_surface_create_similar(
      cairo_get_target(cr), CAIRO_CONTENT_COLOR, std::max(width, 1), std::max(height, 1)));
}

// Remakes the plot layer when the size, the target or the frame's width
// changed; the texts layer goes with it.
void ensure_plot_layer(cairo_t* cr, int width, int height, WaveformCache& cache) {
  cairo_surface_t* target = cairo_get_target(cr);
  WaveformCache::LayerKey key;
  key.width = width;
  key.height = height;
  cairo_surface_get_device_scale(target, &key.scale_x, &key.scale_y);
  key.type = cairo_surface_get_type(target);
  key.device = cairo_surface_get_device(target);
  key.line_width = cairo_get_line_width(cr);
  if (cache.plot && key == cache.key) return;

  cache.key = key;
  cache.texts.reset();
  cache.texts_key_length = 0;
  cache.picture.reset();
  cache.plot = make_layer(cr, width, height);
  CairoPtr<cairo_t> layer(cairo_create(cache.plot.get()));
  cairo_set_line_width(layer.get(), key.line_width);
  draw_background(layer.get(), width, height);
}

void ensure_texts_layer(cairo_t* cr, int width, int height, ViewTexts& texts,
                        WaveformCache& cache) {
  Caption key = texts.key();
  const std::string_view k(key.c_str());
  if (cache.texts && k == std::string_view(cache.texts_key.data(), cache.texts_key_length)) return;

  if (!cache.texts) cache.texts = make_layer(cr, width, height);
  CairoPtr<cairo_t> layer(cairo_create(cache.texts.get()));
  paint_layer(layer.get(), cache.plot.get());
  draw_texts(layer.get(), width, height, texts);
  texts.describe(cache.description);
  ++cache.texts_drawn;
  const std::size_t n = std::min(k.size(), cache.texts_key.size());
  std::memcpy(cache.texts_key.data(), k.data(), n);
  cache.texts_key_length = n;
}

// The picture back to the texts layer: only where its trace lies, unless
// the texts changed or the trace's pixels are not known.
void restore_texts(cairo_t* picture, const WaveformCache& cache, bool whole) {
  const raster::TouchedPixels& t = cache.picture_trace;
  if (whole || t.all) {
    paint_layer(picture, cache.texts.get());
    return;
  }
  if (t.width <= 0 || t.height <= 0) return;
  const double sx = cache.key.scale_x, sy = cache.key.scale_y;
  cairo_rectangle(picture, t.x / sx, t.y / sy, t.width / sx, t.height / sy);
  cairo_clip(picture);
  paint_layer(picture, cache.texts.get());
  cairo_reset_clip(picture);
}

// The focus ring: a band of 2 px, 3 px inside the view's edge, in the
// theme's selection colour, above 4:1 against the plot. Nothing else is
// painted where it lies, so that an unbuffered window never shows the
// picture there between a frame and its ring.
constexpr double RING_INSET = 3.0, RING_WIDTH = 2.0;

void ring_path(cairo_t* cr, double w, double h, double inset) {
  cairo_rectangle(cr, inset, inset, w - 2 * inset, h - 2 * inset);
}

void clip_out_ring(cairo_t* cr, double w, double h) {
  cairo_rectangle(cr, 0, 0, w, h);
  ring_path(cr, w, h, RING_INSET);
  ring_path(cr, w, h, RING_INSET + RING_WIDTH);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(cr);
}

void paint_ring(GtkWidget* area, cairo_t* cr, double w, double h) {
  GdkRGBA colour{0.21, 0.52, 0.89, 1.0};
  gtk_style_context_lookup_color(gtk_widget_get_style_context(area), "theme_selected_bg_color",
                                 &colour);
  gdk_cairo_set_source_rgba(cr, &colour);
  ring_path(cr, w, h, RING_INSET);
  ring_path(cr, w, h, RING_INSET + RING_WIDTH);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cr);
}

struct ViewConnection {
  tone::ToneRef tone;
  WaveformCache cache;
  std::array<char, 1024> described{};  // the accessible's description
};

void release_connection(gpointer connection, GClosure*) {
  delete static_cast<ViewConnection*>(connection);
}

// Always FALSE, so later handlers still run.
gboolean draw_waveform(GtkWidget* area, cairo_t* cr, gpointer connection) {
  auto& view = *static_cast<ViewConnection*>(connection);
  GtkAllocation allocation;
  gtk_widget_get_allocation(area, &allocation);
  const bool ring = gtk_widget_has_visible_focus(area);
  if (ring) {
    cairo_save(cr);
    clip_out_ring(cr, allocation.width, allocation.height);
  }
  render_waveform(cr, allocation.width, allocation.height, *view.tone, view.cache);
  if (ring) {
    cairo_restore(cr);
    paint_ring(area, cr, allocation.width, allocation.height);
  }
  // Only on a change: each one is an event to every assistive client.
  if (view.cache.description != view.described) {
    view.described = view.cache.description;
    atk_object_set_description(gtk_widget_get_accessible(area), view.described.data());
  }
  return FALSE;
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
  out.output_stopped = s.output_stopped;
  static_assert(sizeof out.output_error == sizeof s.output_error);
  std::memcpy(out.output_error.data(), s.output_error.data(), out.output_error.size());
  out.output_error.back() = '\0';
  out.dropout = s.dropout;
  return true;
}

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

void render_waveform(cairo_t* cr, int width, int height, tone::SharedTone& shared,
                     WaveformCache& cache) {
  WaveformSnapshot snap;  // zero-filled here, outside the lock
  const bool usable = take_snapshot(shared, snap);
  ensure_plot_layer(cr, width, height, cache);
  if (!usable) {
    paint_layer(cr, cache.plot.get());
    cache.description[0] = '\0';
    return;
  }

  const double amplitude = snap.gain * tone::HEADROOM;
  const double zoom = zoom_for(amplitude);
  ViewTexts texts(snap, amplitude, zoom);
  ensure_texts_layer(cr, width, height, texts, cache);
  if (!shows_trace(snap)) {
    paint_layer(cr, cache.texts.get());
    return;
  }

  trace_points(snap, width, height, zoom, cache.trace_y);
  const bool whole = !cache.picture || cache.picture_texts != cache.texts_drawn;
  if (whole || cache.picture_y != cache.trace_y) {
    if (!cache.picture) cache.picture = make_layer(cr, width, height);
    CairoPtr<cairo_t> picture(cairo_create(cache.picture.get()));
    restore_texts(picture.get(), cache, whole);
    set_trace_colour(picture.get());
    cache.picture_trace = cache.rasteriser.draw(
        picture.get(), {cache.trace_y.data(), cache.trace_y.size(), PLOT_MARGIN});
    cache.picture_y.swap(cache.trace_y);
    cache.picture_texts = cache.texts_drawn;
  }
  paint_layer(cr, cache.picture.get());
}

void render_waveform_stroked(cairo_t* cr, int width, int height, tone::SharedTone& shared) {
  draw_background(cr, width, height);

  WaveformSnapshot snap;
  if (!take_snapshot(shared, snap)) return;

  const double amplitude = snap.gain * tone::HEADROOM;
  const double zoom = zoom_for(amplitude);
  ViewTexts texts(snap, amplitude, zoom);
  draw_texts(cr, width, height, texts);
  if (!shows_trace(snap)) return;

  std::vector<double> y;
  trace_points(snap, width, height, zoom, y);
  set_trace_colour(cr);
  raster::stroke_trace(cr, {y.data(), y.size(), PLOT_MARGIN});
}

void attach_waveform_view(const WindowWidgets& widgets, const tone::ToneRef& shared) {
  // Every draw paints a whole opaque layer, so GTK's buffer adds nothing.
  paint_unbuffered_on_x11(widgets.waveform_area.get());
  auto connection = std::make_unique<ViewConnection>();
  connection->tone = shared;
  g_signal_connect_data(widgets.waveform_area.get(), "draw", G_CALLBACK(draw_waveform),
                        connection.release(), release_connection, static_cast<GConnectFlags>(0));
}

}  // namespace tonmira::ui
