#include "ui/waveform_view.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "ui/direct_paint.h"
#include "ui/waveform_picture.h"

namespace tonmira::ui {

using raster::CairoPtr;

namespace {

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
  draw_plot(layer.get(), width, height);
}

void ensure_texts_layer(cairo_t* cr, int width, int height, WaveformTexts& texts,
                        WaveformCache& cache) {
  Caption key = texts.key();
  const std::string_view k(key.c_str());
  if (cache.texts && k == std::string_view(cache.texts_key.data(), cache.texts_key_length)) return;

  if (!cache.texts) cache.texts = make_layer(cr, width, height);
  CairoPtr<cairo_t> layer(cairo_create(cache.texts.get()));
  paint_layer(layer.get(), cache.plot.get());
  texts.draw(layer.get(), width, height);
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

  const double amplitude = shown_amplitude(snap);
  const double zoom = zoom_for(amplitude);
  WaveformTexts texts(snap, amplitude, zoom);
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

void attach_waveform_view(const WindowWidgets& widgets, const tone::ToneRef& shared) {
  // Every draw paints a whole opaque layer, so GTK's buffer adds nothing.
  paint_unbuffered_on_x11(widgets.waveform_area.get());
  auto connection = std::make_unique<ViewConnection>();
  connection->tone = shared;
  g_signal_connect_data(widgets.waveform_area.get(), "draw", G_CALLBACK(draw_waveform),
                        connection.release(), release_connection, static_cast<GConnectFlags>(0));
}

}  // namespace tonmira::ui
