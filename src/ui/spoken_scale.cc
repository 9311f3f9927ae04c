#include "ui/spoken_scale.h"

#include <gtk/gtk-a11y.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "util/numeric.h"

// The accessible type belongs to the widget class, so the reading needs a
// scale class of its own; it adds nothing else to GtkScale.
struct TonmiraSpokenScale {
  GtkScale parent;
  tonmira::ui::ValueReading reading;
};
struct TonmiraSpokenScaleClass {
  GtkScaleClass parent_class;
};
struct TonmiraSpokenScaleAccessible {
  GtkScaleAccessible parent;
};
struct TonmiraSpokenScaleAccessibleClass {
  GtkScaleAccessibleClass parent_class;
};

namespace {

const AtkValueIface* parent_value_iface = nullptr;

void value_iface_init(AtkValueIface* iface);

}  // namespace

G_DEFINE_TYPE_WITH_CODE(TonmiraSpokenScaleAccessible, tonmira_spoken_scale_accessible,
                        GTK_TYPE_SCALE_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_VALUE, value_iface_init))
G_DEFINE_TYPE(TonmiraSpokenScale, tonmira_spoken_scale, GTK_TYPE_SCALE)

namespace {

// False when the accessible has outlived its widget.
bool read_aloud(gpointer accessible, char* out, std::size_t size) {
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
  if (widget == nullptr) return false;
  const auto* scale = reinterpret_cast<const TonmiraSpokenScale*>(widget);
  tonmira::ui::spoken_value(scale->reading, gtk_range_get_value(GTK_RANGE(widget)), out, size);
  return true;
}

// Orca reads a value's text from this attribute, as it does aria-valuetext.
AtkAttributeSet* get_attributes(AtkObject* accessible) {
  AtkAttributeSet* attributes =
      ATK_OBJECT_CLASS(tonmira_spoken_scale_accessible_parent_class)->get_attributes(accessible);
  char text[64];
  if (!read_aloud(accessible, text, sizeof text)) return attributes;
  auto* attribute = g_new(AtkAttribute, 1);
  attribute->name = g_strdup("valuetext");
  attribute->value = g_strdup(text);
  return g_slist_prepend(attributes, attribute);
}

// Value.Text on AT-SPI, for clients that read the interface instead.
void get_value_and_text(AtkValue* accessible, gdouble* value, gchar** text) {
  parent_value_iface->get_value_and_text(accessible, value, text);
  char spoken[64];
  if (text == nullptr || !read_aloud(accessible, spoken, sizeof spoken)) return;
  g_free(*text);
  *text = g_strdup(spoken);
}

// GtkScale's accessible describes itself by its drawn value, so a screen
// reader would say the number twice; the description is left to the
// caller, as on any other widget.
const gchar* get_description(AtkObject* accessible) {
  const auto* range = static_cast<AtkObjectClass*>(g_type_class_peek(GTK_TYPE_RANGE_ACCESSIBLE));
  return range->get_description(accessible);
}

void value_iface_init(AtkValueIface* iface) {
  parent_value_iface = static_cast<const AtkValueIface*>(g_type_interface_peek_parent(iface));
  iface->get_value_and_text = get_value_and_text;
}

}  // namespace

static void tonmira_spoken_scale_accessible_class_init(TonmiraSpokenScaleAccessibleClass* klass) {
  ATK_OBJECT_CLASS(klass)->get_attributes = get_attributes;
  ATK_OBJECT_CLASS(klass)->get_description = get_description;
}

static void tonmira_spoken_scale_accessible_init(TonmiraSpokenScaleAccessible*) {}

static void tonmira_spoken_scale_class_init(TonmiraSpokenScaleClass* klass) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass),
                                       tonmira_spoken_scale_accessible_get_type());
}

static void tonmira_spoken_scale_init(TonmiraSpokenScale* scale) {
  scale->reading = tonmira::ui::ValueReading::attenuation;
}

namespace tonmira::ui {

GtkWidget* spoken_scale_new(double min, double max, double step, ValueReading reading) {
  // gtk_scale_new_with_range's adjustment and digits, which the sliders'
  // step and page sizes and the drawn value depend on.
  GtkAdjustment* adjustment = gtk_adjustment_new(min, min, max, step, 10 * step, 0);
  int digits = 0;
  if (std::fabs(step) < 1.0 && step != 0.0) {
    digits = std::abs(static_cast<int>(std::floor(std::log10(std::fabs(step)))));
    if (digits > 5) digits = 5;
  }
  auto* scale = static_cast<TonmiraSpokenScale*>(
      g_object_new(tonmira_spoken_scale_get_type(), "orientation", GTK_ORIENTATION_VERTICAL,
                   "adjustment", adjustment, "digits", digits, nullptr));
  scale->reading = reading;
  return GTK_WIDGET(scale);
}

void spoken_value(ValueReading reading, double value, char* out, std::size_t size) {
  if (size == 0) return;
  switch (reading) {
    case ValueReading::attenuation:
      std::snprintf(out, size, "-%d dB", static_cast<int>(round_saturating<std::int32_t>(value)));
      return;
    case ValueReading::seconds:
      // In the user's locale, like the value the scale draws.
      std::snprintf(out, size, "%.3f seconds", value);
      return;
  }
  out[0] = '\0';
}

}  // namespace tonmira::ui
