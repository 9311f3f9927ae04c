// The attenuation handler in the real window, and its critical section: the
// burst restart and the title, both under the record's mutex. Goal: that
// section within 200 us, 15 % of a 256-frame period at 192 kHz, since the
// audio thread waits for it. Also one draw of the view onto the X server, the
// way GTK paints it on X11. Needs a display: run it under xvfb-run.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

#include "hold_stats.h"
#include "tone/tone_state.h"
#include "ui/gref.h"
#include "ui/layout.h"
#include "ui/scroll_stepping.h"
#include "ui/tone_controls.h"
#include "ui/waveform_view.h"

namespace {

std::int64_t now_ns(clockid_t clock = CLOCK_MONOTONIC) {
  timespec t{};
  clock_gettime(clock, &t);
  return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// Holds of the record's mutex, seen from outside the handler: this program's
// pthread_mutex_lock and _unlock come first in symbol lookup, so every lock
// taken in the process passes through them, and those of the mutex inside
// the watched record are timed. Only the UI thread locks it here.
namespace hold {

std::atomic<std::uintptr_t> lo{0};
std::atomic<std::uintptr_t> hi{0};
std::int64_t acquired_ns = 0;
tonmira::bench::Durations* seen = nullptr;

bool watched(const void* mutex) {
  const auto p = reinterpret_cast<std::uintptr_t>(mutex);
  return p >= lo.load(std::memory_order_relaxed) && p < hi.load(std::memory_order_relaxed);
}

void watch(const tonmira::tone::SharedTone* record) {
  const auto p = reinterpret_cast<std::uintptr_t>(record);
  lo.store(p);
  hi.store(p + sizeof *record);
}

// Times the holds while it lives.
class Recording {
 public:
  Recording() { seen = &holds_; }
  ~Recording() { seen = nullptr; }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  void report(benchmark::State& state) {
    seen = nullptr;
    if (holds_.empty()) {
      state.SkipWithError("the record's mutex was never seen: interposition failed");
      return;
    }
    holds_.report(state, "hold");
  }

 private:
  tonmira::bench::Durations holds_;
};

using LockFn = int (*)(pthread_mutex_t*);
std::atomic<LockFn> real_lock{nullptr};
std::atomic<LockFn> real_unlock{nullptr};

LockFn resolve(std::atomic<LockFn>& slot, const char* name) {
  LockFn fn = slot.load(std::memory_order_acquire);
  if (!fn) {
    fn = reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, name));
    slot.store(fn, std::memory_order_release);
  }
  return fn;
}

}  // namespace hold

}  // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
  const int rc = hold::resolve(hold::real_lock, "pthread_mutex_lock")(mutex);
  if (rc == 0 && hold::watched(mutex)) hold::acquired_ns = now_ns();
  return rc;
}

extern "C" int pthread_mutex_unlock(pthread_mutex_t* mutex) {
  if (hold::seen && hold::watched(mutex)) hold::seen->add(now_ns() - hold::acquired_ns);
  return hold::resolve(hold::real_unlock, "pthread_mutex_unlock")(mutex);
}

namespace {

using namespace tonmira;

constexpr std::uint32_t RATE = 192000;
constexpr std::size_t COLUMN_1000_HZ = 16;

// The main window as the program assembles it (without its redraw timer:
// the benchmarks run the main loop themselves between iterations).
struct MainWindow {
  GtkApplication* app = nullptr;
  tone::ToneRef tone;
  GtkWindow* window = nullptr;
  ui::WindowWidgets widgets;
};
MainWindow* main_window = nullptr;

// Lets GTK do what the main loop would do between two events: layout,
// the queued redraws and the X traffic.
// The view's draws lock the record too; their holds are not the handler's.
void settle() {
  bench::Durations* recording = std::exchange(hold::seen, nullptr);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  gdk_display_sync(gdk_display_get_default());
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  hold::seen = recording;
}

double us(std::int64_t ns) { return static_cast<double>(ns) / 1e3; }

void BM_AttenuationHandler(benchmark::State& state) {
  GtkRange* slider = GTK_RANGE(main_window->widgets.attenuation_sliders[COLUMN_1000_HZ].get());
  double value = 40.0;
  bench::Durations calls;
  hold::Recording holds;
  for (auto _ : state) {
    value = value == 40.0 ? 41.0 : 40.0;
    const std::int64_t start = now_ns();
    gtk_range_set_value(slider, value);
    calls.add(now_ns() - start);
    state.PauseTiming();
    settle();
    state.ResumeTiming();
  }
  calls.report(state, "call");
  holds.report(state);
}
BENCHMARK(BM_AttenuationHandler)->Unit(benchmark::kMicrosecond);

void BM_SetTitle(benchmark::State& state) {
  const char* titles[] = {"GTK3_Tonmira - 1000 Hz @ -40 dB | SR 192000 Hz",
                          "GTK3_Tonmira - 1000 Hz @ -41 dB | SR 192000 Hz"};
  int which = 0;
  bench::Durations calls;
  for (auto _ : state) {
    which ^= 1;
    const std::int64_t start = now_ns();
    gtk_window_set_title(main_window->window, titles[which]);
    calls.add(now_ns() - start);
    state.PauseTiming();
    settle();
    state.ResumeTiming();
  }
  calls.report(state, "call");
}
BENCHMARK(BM_SetTitle)->Unit(benchmark::kMicrosecond);

void BM_SetLabel(benchmark::State& state) {
  GtkLabel* label = GTK_LABEL(main_window->widgets.column_labels[COLUMN_1000_HZ].get());
  const char* texts[] = {"1000\n-40 dB", "1000\n-41 dB"};
  int which = 0;
  for (auto _ : state) {
    which ^= 1;
    gtk_label_set_text(label, texts[which]);
    state.PauseTiming();
    settle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SetLabel)->Unit(benchmark::kMicrosecond);

// The restart's writes alone, in this process and on this record, so that
// they compare with the handler's hold above.
void BM_RestartUnderLock(benchmark::State& state) {
  double gain = 0.01;
  hold::Recording holds;
  for (auto _ : state) {
    gain = gain == 0.01 ? 0.0089125 : 0.01;
    auto g = main_window->tone->lock();
    tone::restart_burst(*g, 1000, gain);
  }
  holds.report(state);
}
BENCHMARK(BM_RestartUnderLock)->Unit(benchmark::kMicrosecond);

// One draw of the view during a burst onto a surface like the one GTK
// double-buffers the window into: on X11 a server-side pixmap, so cairo
// hands most of the rasterising to the X server. Wall time to the server's
// reply, and this thread's own CPU time in it.
void BM_DrawOnServer(benchmark::State& state) {
  GtkWidget* area = main_window->widgets.waveform_area.get();
  GtkAllocation size{};
  gtk_widget_get_allocation(area, &size);
  auto tone = tone::make_tone_state(RATE);
  {
    auto g = tone->lock();
    tone::restart_burst(*g, 1000, 0.01);
    g->time_window = static_cast<double>(state.range(0)) / 1000.0;
    for (std::uint64_t i = 0; i < tone::ramp_length(RATE) + tone::RING_SIZE; ++i)
      tone::next_sample(*g);
  }
  cairo_surface_t* surface = gdk_window_create_similar_surface(
      gtk_widget_get_window(area), CAIRO_CONTENT_COLOR, size.width, size.height);
  GdkDisplay* display = gdk_display_get_default();
  std::int64_t cpu = 0;
  for (auto _ : state) {
    const std::int64_t cpu_start = now_ns(CLOCK_THREAD_CPUTIME_ID);
    cairo_t* cr = cairo_create(surface);
    ui::WaveformCache fresh;
    ui::render_waveform(cr, size.width, size.height, *tone, fresh);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    gdk_display_sync(display);
    cpu += now_ns(CLOCK_THREAD_CPUTIME_ID) - cpu_start;
  }
  cairo_surface_destroy(surface);
  state.counters["client_cpu_us"] = us(cpu) / static_cast<double>(state.iterations());
  state.counters["width"] = size.width;
  state.counters["height"] = size.height;
}
BENCHMARK(BM_DrawOnServer)
    ->ArgName("window_ms")
    ->Arg(500)
    ->Arg(10)
    ->Unit(benchmark::kMicrosecond);

gboolean count_draw(GtkWidget*, cairo_t*, gpointer drawn) {
  ++*static_cast<int*>(drawn);
  return FALSE;
}

bool open_main_window(MainWindow& w) {
  w.app = gtk_application_new("org.tonmira.ControlsBench", G_APPLICATION_NON_UNIQUE);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(w.app), nullptr, &error)) {
    std::fprintf(stderr, "cannot register the application: %s\n", error->message);
    g_error_free(error);
    return false;
  }
  w.tone = tone::make_tone_state(RATE);
  hold::watch(w.tone.get());
  w.window = GTK_WINDOW(gtk_application_window_new(w.app));
  gtk_window_set_title(w.window, "Tonmira | Output SR 192000 Hz");
  gtk_window_set_default_size(w.window, 980, 900);
  gtk_container_set_border_width(GTK_CONTAINER(w.window), 6);
  w.widgets = ui::build_layout(w.window);
  ui::attach_waveform_view(w.widgets, w.tone);
  ui::attach_tone_controls(w.widgets, w.tone, w.window);
  ui::attach_scroll_stepping(w.widgets);
  int drawn = 0;
  const gulong id = g_signal_connect_after(w.widgets.waveform_area.get(), "draw",
                                           G_CALLBACK(count_draw), &drawn);
  gtk_widget_show_all(GTK_WIDGET(w.window));
  const gint64 deadline = g_get_monotonic_time() + 10'000'000;
  while (drawn == 0 && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_signal_handler_disconnect(w.widgets.waveform_area.get(), id);
  if (drawn == 0) {
    std::fprintf(stderr, "the window was never drawn\n");
    return false;
  }
  settle();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "controls_bench needs an X display: run it under xvfb-run\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  auto window = std::make_unique<MainWindow>();
  if (!open_main_window(*window)) return 1;
  main_window = window.get();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  main_window = nullptr;
  gtk_widget_destroy(GTK_WIDGET(window->window));
  window->widgets = {};
  g_object_unref(window->app);
  return 0;
}
