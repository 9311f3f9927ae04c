#include "ui/spoken_scale.h"

#include <gtk/gtk-a11y.h>

#include "util/glib_ptr.h"

// The accessible type belongs to the widget class, so the reading needs a
// scale class of its own; it adds nothing else to GtkScale.
struct _TonmiraSpokenScale {
  GtkScale parent_instance;
  tonmira::ui::SliderKind kind;
};

G_BEGIN_DECLS
#define TONMIRA_TYPE_SPOKEN_SCALE_ACCESSIBLE tonmira_spoken_scale_accessible_get_type()
G_DECLARE_FINAL_TYPE(TonmiraSpokenScaleAccessible, tonmira_spoken_scale_accessible, TONMIRA,
                     SPOKEN_SCALE_ACCESSIBLE, GtkScaleAccessible)
G_END_DECLS

struct _TonmiraSpokenScaleAccessible {
  GtkScaleAccessible parent_instance;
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

using tonmira::GUniquePtr;
using tonmira::ui::SliderKind;
namespace ui = tonmira::ui;

// What the accessible of a scale of this kind says for value.
GUniquePtr<char> spoken_value(SliderKind kind, double value) {
  switch (kind) {
    case SliderKind::attenuation:
      return GUniquePtr<char>(g_strdup(ui::level_text(ui::whole_db(value)).c_str()));
    case SliderKind::time_window:
      // In the user's locale, like the value the scale draws.
      return GUniquePtr<char>(
          g_strdup_printf("%.*f seconds", ui::slider_values(kind).digits, value));
  }
  return GUniquePtr<char>(g_strdup(""));
}

// None when the accessible has outlived its widget.
GUniquePtr<char> read_aloud(gpointer accessible) {
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
  if (widget == nullptr) return nullptr;
  return spoken_value(TONMIRA_SPOKEN_SCALE(widget)->kind, gtk_range_get_value(GTK_RANGE(widget)));
}

// Orca reads a value's text from this attribute, as it does aria-valuetext.
AtkAttributeSet* get_attributes(AtkObject* accessible) {
  AtkAttributeSet* attributes =
      ATK_OBJECT_CLASS(tonmira_spoken_scale_accessible_parent_class)->get_attributes(accessible);
  GUniquePtr<char> text = read_aloud(accessible);
  if (!text) return attributes;
  auto* attribute = g_new(AtkAttribute, 1);
  attribute->name = g_strdup("valuetext");
  attribute->value = text.release();
  return g_slist_prepend(attributes, attribute);
}

// Value.Text on AT-SPI, for clients that read the interface instead.
void get_value_and_text(AtkValue* accessible, gdouble* value, gchar** text) {
  parent_value_iface->get_value_and_text(accessible, value, text);
  if (text == nullptr) return;
  GUniquePtr<char> spoken = read_aloud(accessible);
  if (!spoken) return;
  g_free(*text);
  *text = spoken.release();
}

// GtkScale's accessible describes itself by its drawn value, so a screen
// reader would say the number twice; the description is left to the
// caller, as on any other widget.
const gchar* get_description(AtkObject* accessible) {
  AtkObjectClass* range = ATK_OBJECT_CLASS(g_type_class_peek(GTK_TYPE_RANGE_ACCESSIBLE));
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
                                       TONMIRA_TYPE_SPOKEN_SCALE_ACCESSIBLE);
}

static void tonmira_spoken_scale_init(TonmiraSpokenScale* scale) {
  scale->kind = SliderKind::attenuation;
}

namespace tonmira::ui {

GtkWidget* spoken_scale_new(SliderKind kind) {
  const SliderValues& v = slider_values(kind);
  GtkAdjustment* adjustment = gtk_adjustment_new(v.start, v.lowest, v.highest, v.step, v.page, 0);
  TonmiraSpokenScale* scale = TONMIRA_SPOKEN_SCALE(
      g_object_new(TONMIRA_TYPE_SPOKEN_SCALE, "orientation", GTK_ORIENTATION_VERTICAL,
                   "adjustment", adjustment, "digits", v.digits, nullptr));
  scale->kind = kind;
  return GTK_WIDGET(scale);
}

}  // namespace tonmira::ui
