// The attenuation handler in the real window, and its critical section: the
// burst restart and the title, both under the record's mutex. Goal: that
// section within 200 us, 15 % of a 256-frame period at 192 kHz, since the
// audio thread waits for it. Also one draw of the view onto the X server, the
// way GTK paints it on X11. Needs a display: run it under
// tests/app/own-display.sh.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "hold_stats.h"
#include "shell/window.h"
#include "support/widget_tree.h"
#include "tone/tone_state.h"
#include "ui/titles.h"
#include "ui/waveform_render.h"

namespace {

std::int64_t now_ns(clockid_t clock = CLOCK_MONOTONIC) {
  timespec t{};
  clock_gettime(clock, &t);
  return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

using namespace tonmira;

constexpr std::uint32_t RATE = 192000;
constexpr int COLUMN_1000_HZ = 16;

// The main window as the program assembles it, on no stream.
struct MainWindow {
  GtkApplication* app = nullptr;
  tone::ToneRef tone;
  GtkWindow* window = nullptr;
  GtkRange* slider = nullptr;  // the 1000 Hz column's
  GtkLabel* label = nullptr;   // above it
  GtkWidget* area = nullptr;   // the view
};
MainWindow* main_window = nullptr;

// Lets GTK do what the main loop would do between two events: layout,
// the queued redraws and the X traffic.
void settle() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  gdk_display_sync(gdk_display_get_default());
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

double us(std::int64_t ns) { return static_cast<double>(ns) / 1e3; }

// The whole handler: the label, then the restart and the title under the
// lock.
void BM_AttenuationHandler(benchmark::State& state) {
  double value = 40.0;
  bench::Durations calls;
  for (auto _ : state) {
    value = value == 40.0 ? 41.0 : 40.0;
    const std::int64_t start = now_ns();
    gtk_range_set_value(main_window->slider, value);
    calls.add(now_ns() - start);
    state.PauseTiming();
    settle();
    state.ResumeTiming();
  }
  calls.report(state, "call");
}
BENCHMARK(BM_AttenuationHandler)->Unit(benchmark::kMicrosecond);

// The handler's critical section, made of the calls it makes under the
// lock, on this window and its record: the hold the audio thread waits for.
void BM_HandlerCriticalSection(benchmark::State& state) {
  int db = 40;
  bench::Durations holds;
  for (auto _ : state) {
    db = db == 40 ? 41 : 40;
    const std::int64_t start = now_ns();
    {
      auto g = main_window->tone->lock();
      tone::restart_burst(*g, 1000, std::pow(10.0, db / -20.0));
      gtk_window_set_title(main_window->window, ui::tone_title(1000, db, g->sample_rate).c_str());
    }
    holds.add(now_ns() - start);
    state.PauseTiming();
    settle();
    state.ResumeTiming();
  }
  holds.report(state, "hold");
}
BENCHMARK(BM_HandlerCriticalSection)->Unit(benchmark::kMicrosecond);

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
  GtkLabel* label = main_window->label;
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

// One draw of the view during a burst onto a surface like the one GTK
// double-buffers the window into: on X11 a server-side pixmap, so cairo
// hands most of the rasterising to the X server. Wall time to the server's
// reply, and this thread's own CPU time in it.
void BM_DrawOnServer(benchmark::State& state) {
  GtkWidget* area = main_window->area;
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
  w.window = shell::assemble_main_window(w.app, w.tone, nullptr, RATE);
  w.slider = testing::column_slider(w.window, COLUMN_1000_HZ);
  w.label = GTK_LABEL(gtk_grid_get_child_at(
      GTK_GRID(testing::find_widget(GTK_WIDGET(w.window), GTK_TYPE_GRID)), COLUMN_1000_HZ, 0));
  w.area = testing::find_widget(GTK_WIDGET(w.window), GTK_TYPE_DRAWING_AREA);
  int drawn = 0;
  const gulong id = g_signal_connect_after(w.area, "draw", G_CALLBACK(count_draw), &drawn);
  const gint64 deadline = g_get_monotonic_time() + 10'000'000;
  while (drawn == 0 && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_signal_handler_disconnect(w.area, id);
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
    std::fprintf(stderr, "controls_bench needs an X display: run it under tests/app/own-display.sh\n");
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
  g_object_unref(window->app);
  return 0;
}
