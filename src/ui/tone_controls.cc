#include "ui/tone_controls.h"

#include <array>
#include <cmath>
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

// Holds back, while it lives, the property notifications through which the
// accessibility bridge hears of a window's new title: the window's, and
// those of the labels in the title bar that a window with client-side
// decorations (as on Wayland) draws itself, which show the title too. With
// an assistive client listening, the bridge sends each one over D-Bus from
// inside the notification; held, they go out when this ends.
class TitleNoticesHeld {
 public:
  explicit TitleNoticesHeld(GtkWindow* window) {
    hold(G_OBJECT(window));
    gtk_container_forall(GTK_CONTAINER(window), find_title_bar, this);
  }
  ~TitleNoticesHeld() {
    for (std::size_t i = count_; i-- > 0;) {
      g_object_thaw_notify(held_[i]);
      g_object_unref(held_[i]);
    }
  }
  TitleNoticesHeld(const TitleNoticesHeld&) = delete;
  TitleNoticesHeld& operator=(const TitleNoticesHeld&) = delete;

 private:
  // Only the title bar's own children are walked, never the window's
  // content.
  static void find_title_bar(GtkWidget* child, gpointer self) {
    if (GTK_IS_HEADER_BAR(child)) find_labels(child, self);
  }
  static void find_labels(GtkWidget* widget, gpointer self) {
    if (GTK_IS_LABEL(widget)) {
      static_cast<TitleNoticesHeld*>(self)->hold(G_OBJECT(widget));
    } else if (GTK_IS_CONTAINER(widget)) {
      gtk_container_forall(GTK_CONTAINER(widget), find_labels, self);
    }
  }
  void hold(GObject* object) {
    if (count_ == held_.size()) return;
    held_[count_++] = G_OBJECT(g_object_ref(object));
    g_object_freeze_notify(object);
  }

  // The window, and a title bar's title and subtitle, with room to spare.
  std::array<GObject*, 6> held_{};
  std::size_t count_ = 0;
};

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
  // Let go last, after the lock: the stream thread waits on that lock at
  // real-time priority, and never on a screen reader.
  const TitleNoticesHeld notices(window);
  bool restarted = false;
  {
    auto tone = state.lock();
    if (span) span->taken = std::chrono::steady_clock::now();
    // With the output stopped no burst could be heard, so none is started or
    // named.
    if (tone.usable() && !tone->output_stopped) {
      tone::restart_burst(*tone, hz, std::pow(10.0, db / -20.0));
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
