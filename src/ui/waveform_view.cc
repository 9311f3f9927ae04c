#include "ui/waveform_view.h"

#include <cstring>
#include <memory>

#include "ui/direct_paint.h"
#include "ui/waveform_render.h"
#include "ui/waveform_snapshot.h"
#include "ui/waveform_texts.h"

namespace tonmira::ui {

namespace {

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
  return FALSE;
}

}  // namespace

void describe_waveform(GtkWidget* area, tone::SharedTone& shared) {
  WaveformReadings readings;
  ViewText words;
  if (take_readings(shared, readings)) {
    const double amplitude = shown_amplitude(readings);
    words = WaveformTexts(readings, amplitude, zoom_for(amplitude)).describe();
  }
  AtkObject* accessible = gtk_widget_get_accessible(area);
  const char* said = atk_object_get_description(accessible);
  if (std::strcmp(said ? said : "", words.c_str()) != 0)
    atk_object_set_description(accessible, words.c_str());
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
