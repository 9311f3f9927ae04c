// The attenuation handler in the real window, whole, and the GTK calls it
// makes; its critical section is hold_bench's. Also one draw of the view onto
// the X server, the way GTK paints it on X11. Needs a display: run it under
// tests/app/own-display.sh.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "hold_stats.h"
#include "main_window.h"
#include "tone/tone_state.h"
#include "ui/waveform_render.h"

namespace {

std::int64_t now_ns(clockid_t clock = CLOCK_MONOTONIC) {
  timespec t{};
  clock_gettime(clock, &t);
  return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

using namespace tonmira;
using bench::settle;

constexpr std::uint32_t RATE = bench::WINDOW_RATE;
bench::MainWindow* main_window = nullptr;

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

}  // namespace

int main(int argc, char** argv) {
  return bench::run_with_window(argc, argv, "org.tonmira.ControlsBench", main_window, true);
}
