#include "ui/tone_controls.h"

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ui/slider_values.h"
#include "ui/titles.h"
#include "util/glib_ptr.h"

namespace tonmira::ui {

namespace {

// Data of one attenuation slider's handler, released with the slider. The
// window is held weakly, as the redraw timer holds it: the window owns the
// slider, and a reference to it from inside its own tree would be a cycle
// that only its destruction breaks.
struct ColumnBinding {
  GRef<GtkWidget> label;
  tone::ToneRef state;
  GWeak<GtkWindow> window;
  GRef<GtkWidget> view;
  std::size_t index = 0;  // into FREQUENCY_STEPS
};

// Data of the time-window slider's handler, released with the slider.
struct TimeWindowBinding {
  tone::ToneRef state;
  GRef<GtkWidget> view;
};

// Holds back a window's property notifications while it lives: the
// accessibility bridge hears of a new title from the window's, and with an
// assistive client listening it sends the change over D-Bus from inside
// the notification. Held, they go out when this ends.
class NotificationsHeld {
 public:
  explicit NotificationsHeld(GtkWindow* window) : window_(GRef<GtkWindow>::share(window)) {
    g_object_freeze_notify(G_OBJECT(window_.get()));
  }
  ~NotificationsHeld() { g_object_thaw_notify(G_OBJECT(window_.get())); }
  NotificationsHeld(const NotificationsHeld&) = delete;
  NotificationsHeld& operator=(const NotificationsHeld&) = delete;

 private:
  GRef<GtkWindow> window_;
};

void show_window_title(GObject* window, GParamSpec*, gpointer label) {
  gtk_label_set_text(GTK_LABEL(label), gtk_window_get_title(GTK_WINDOW(window)));
}

void own_title_label(GtkWidget* child, gpointer window) {
  if (!GTK_IS_HEADER_BAR(child)) return;
  GtkHeaderBar* bar = GTK_HEADER_BAR(child);
  if (gtk_header_bar_get_custom_title(bar) != nullptr) return;
  GtkWidget* label = gtk_label_new(gtk_window_get_title(GTK_WINDOW(window)));
  // As GTK's own title label.
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
  gtk_label_set_width_chars(GTK_LABEL(label), 5);
  gtk_style_context_add_class(gtk_widget_get_style_context(label), GTK_STYLE_CLASS_TITLE);
  gtk_widget_show(label);
  gtk_header_bar_set_custom_title(bar, label);
  g_signal_connect_object(window, "notify::title", G_CALLBACK(show_window_title), label,
                          GConnectFlags{});
}

// A window that draws its own title bar (client-side decorations, as on
// Wayland) shows its title there in a label, which gtk_window_set_title
// sets; and a label tells the bridge of new text at once, not through a
// notification that can be held back. So the title bar gets a label of its
// own, which follows the window's held "title" notification instead. GTK
// makes the title bar when it realizes the window, so this looks each time.
void title_bar_follows_notification(GtkWindow* window) {
  gtk_container_forall(GTK_CONTAINER(window), own_title_label, window);
}

template <class Binding>
void release(gpointer data, GClosure*) {
  delete static_cast<Binding*>(data);
}

void on_attenuation_changed(GtkRange* slider, gpointer data) {
  const auto* binding = static_cast<const ColumnBinding*>(data);
  const std::int32_t db = whole_db(gtk_range_get_value(slider));
  const std::int32_t hz = FREQUENCY_STEPS[binding->index];

  // Fixed buffers: nothing here can throw, least of all under the lock.
  gtk_label_set_text(GTK_LABEL(binding->label.get()), column_label_text(hz, db).c_str());

  // None once the window is finalized: then there is no title to set.
  const GRef<GtkWindow> window = binding->window.get();
  if (window && restart_and_rename(*binding->state, window.get(), hz, db)) {
    binding->state->notify_restart();
  }

  gtk_widget_queue_draw(binding->view.get());
}

void on_time_window_changed(GtkRange* slider, gpointer data) {
  const auto* binding = static_cast<const TimeWindowBinding*>(data);
  {
    auto tone = binding->state->lock();
    if (tone.usable()) tone->time_window = gtk_range_get_value(slider);
  }
  gtk_widget_queue_draw(binding->view.get());
}

}  // namespace

bool restart_and_rename(tone::SharedTone& state, GtkWindow* window, std::int32_t hz,
                        std::int32_t db, HoldSpan* span) {
  title_bar_follows_notification(window);
  // Let go last, after the lock: the stream thread waits on that lock at
  // real-time priority, and never on a screen reader.
  const NotificationsHeld notices(window);
  bool restarted = false;
  {
    auto tone = state.lock();
    if (span) span->taken = std::chrono::steady_clock::now();
    // With the output stopped no burst could be heard, so none is started or
    // named.
    if (tone.usable() && !tone->output_stopped) {
      tone::restart_burst(*tone, hz, tone::attenuation_gain(db));
      // The title names the tone that is now playing, so it changes in the
      // same critical section as the burst.
      gtk_window_set_title(window, tone_title(hz, db, tone->sample_rate).c_str());
      restarted = true;
    }
  }
  if (span) span->released = std::chrono::steady_clock::now();
  // A new burst has met no dropout yet.
  if (restarted) state.output_status().dropout = false;
  return restarted;
}

void attach_tone_controls(const WindowWidgets& widgets, const tone::ToneRef& state,
                          GtkWindow* window) {
  g_signal_connect_data(
      widgets.time_window_slider.get(), "value-changed", G_CALLBACK(on_time_window_changed),
      std::make_unique<TimeWindowBinding>(TimeWindowBinding{state, widgets.waveform_area})
          .release(),
      release<TimeWindowBinding>, GConnectFlags{});

  for (std::size_t i = 0; i < COLUMN_COUNT; ++i) {
    auto binding = std::make_unique<ColumnBinding>(ColumnBinding{
        widgets.column_labels[i], state, GWeak<GtkWindow>(window), widgets.waveform_area, i});
    g_signal_connect_data(widgets.attenuation_sliders[i].get(), "value-changed",
                          G_CALLBACK(on_attenuation_changed), binding.release(),
                          release<ColumnBinding>, GConnectFlags{});
  }
}

}  // namespace tonmira::ui
