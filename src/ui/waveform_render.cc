/*
 * Draws one frame through a stack of cached surfaces, plot below texts below picture, and paints
 * only the topmost one the snapshot calls for. Each layer begins as a copy of the one beneath, so
 * they are brought up to date in that order, and remaking the plot drops the two above it. The
 * plot and the texts are judged stale by their keys, the picture by its points and by the count of
 * texts redraws.
 */
#include "ui/waveform_render.h"

#include <algorithm>

#include "ui/waveform_picture.h"
#include "ui/waveform_snapshot.h"
#include "ui/waveform_texts.h"

namespace tonmira::ui {

namespace {

void paint_layer(cairo_t* cr, cairo_surface_t* layer) {
  cairo_set_source_surface(cr, layer, 0.0, 0.0);
  cairo_paint(cr);
}

// A surface like the target, at its device scale; opaque, like the plot.
CairoPtr<cairo_surface_t> make_layer(cairo_t* cr, int width, int height) {
  // Without an alpha channel a layer painted onto another replaces what was there, so a stale
  // layer needs no clearing first.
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
  // Both upper layers hold copies of the old plot at the old size; the null pointers make the code
  // below remake them.
  cache.texts.reset();
  cache.texts_key.clear();
  cache.picture.reset();
  cache.plot = make_layer(cr, width, height);
  CairoPtr<cairo_t> layer(cairo_create(cache.plot.get()));
  // A new context starts with cairo's default line width, so the caller's is passed on for the
  // frame.
  cairo_set_line_width(layer.get(), key.line_width);
  draw_plot(layer.get(), width, height);
}

void ensure_texts_layer(cairo_t* cr, int width, int height, const WaveformTexts& texts,
                        WaveformCache& cache) {
  const ViewText key = texts.key();
  if (cache.texts && key == cache.texts_key) return;

  if (!cache.texts) cache.texts = make_layer(cr, width, height);
  CairoPtr<cairo_t> layer(cairo_create(cache.texts.get()));
  // Covers the previous words when the surface is reused.
  paint_layer(layer.get(), cache.plot.get());
  texts.draw(layer.get(), width, height);
  ++cache.texts_drawn;
  cache.texts_key = key;
}

// The picture back to the texts layer: only where its trace lies, unless
// the texts changed or the trace's pixels are not known.
void restore_texts(cairo_t* picture, const WaveformCache& cache, bool whole) {
  const raster::TouchedPixels& t = cache.picture_trace;
  if (whole || t.all) {
    paint_layer(picture, cache.texts.get());
    return;
  }
  // The last trace touched nothing, so the picture still equals the texts layer.
  if (t.width <= 0 || t.height <= 0) return;
  // The touched box is in device pixels, the context in user units. At scale 2, x 41 and width 10
  // become 20.5 and 5, which the surface maps back to whole pixels 41 to 51.
  const double sx = cache.key.scale_x, sy = cache.key.scale_y;
  cairo_rectangle(picture, t.x / sx, t.y / sy, t.width / sx, t.height / sy);
  cairo_clip(picture);
  paint_layer(picture, cache.texts.get());
  // The new trace may lie outside the old one's box and would be cut by this clip.
  cairo_reset_clip(picture);
}

}  // namespace

void render_waveform(cairo_t* cr, int width, int height, tone::SharedTone& shared,
                     WaveformCache& cache) {
  WaveformSnapshot snap;  // zero-filled here, outside the lock
  const bool usable = take_snapshot(shared, snap);
  ensure_plot_layer(cr, width, height, cache);
  if (!usable) {
    paint_layer(cr, cache.plot.get());
    return;
  }

  const double amplitude = shown_amplitude(snap);
  const double zoom = zoom_for(amplitude);
  const WaveformTexts texts(snap, amplitude, zoom);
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
    // Must precede the draw, which overwrites picture_trace with the new trace's box.
    restore_texts(picture.get(), cache, whole);
    set_trace_colour(picture.get());
    cache.picture_trace = cache.rasteriser.draw(
        picture.get(), {cache.trace_y.data(), cache.trace_y.size(), PLOT_MARGIN});
    cache.picture_y.swap(cache.trace_y);
    cache.picture_texts = cache.texts_drawn;
  }
  paint_layer(cr, cache.picture.get());
}

}  // namespace tonmira::ui
