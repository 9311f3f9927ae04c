// A GTK module for the whole-process benches of the view, loaded with
// GTK_MODULES=/abs/path/libframe_probe.so into the program or the bare
// window, on X11 and on Wayland, where no xdotool reaches. On the UI
// thread it
//   - waits PROBE_SETTLE_S seconds (default 3) after start;
//   - runs an idle phase, then a burst phase, PROBE_PHASE_S seconds each
//     (default 20): in the burst phase it moves the attenuation slider of
//     column PROBE_COLUMN (default the 1000 Hz column) between 39 and
//     40 dB every 2 s, so that a burst always sounds;
//   - writes to PROBE_OUT one line per painted frame, "frame <ns>"
//     (CLOCK_MONOTONIC at the frame clock's after-paint); per phase
//     "phase <name> <start ns> <end ns> <UI thread CPU ns> <process CPU ns>
//     <display server CPU ns> <sound server CPU ns>", the last two of the
//     processes PROBE_SERVER_PID (the X server or compositor) and
//     PROBE_SOUND_PID (0 when not given), and "thread <phase> <tid> <name>
//     <CPU ns>" for each of its threads, the UI thread named UI;
//   - writes "rss <KiB>", the process's VmRSS 2 s after its window mapped;
//   - writes "done"; the bench then stops the process.
#include <dirent.h>
#include <gtk/gtk.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "column.h"

namespace {

std::int64_t clock_ns(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

struct TaskTimes {
  std::string name;
  std::int64_t cpu_ns = 0;
};

// Name and utime + stime of /proc/<path>/stat, in ns; empty name when gone.
TaskTimes task_times(const char* path) {
  TaskTimes t;
  FILE* f = std::fopen(path, "r");
  if (!f) return t;
  char buf[1024] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  // The name sits in parentheses and may hold spaces or parentheses itself.
  const char* open = std::strchr(buf, '(');
  const char* close = std::strrchr(buf, ')');
  unsigned long long utime = 0, stime = 0;
  if (!open || !close ||
      std::sscanf(close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                  &stime) != 2)
    return t;
  t.name.assign(open + 1, close);
  for (char& c : t.name)
    if (c == ' ') c = '_';
  t.cpu_ns = static_cast<std::int64_t>((utime + stime) * (1'000'000'000 / sysconf(_SC_CLK_TCK)));
  return t;
}

std::int64_t process_cpu_ns(int pid) {
  if (pid <= 0) return 0;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  return task_times(path).cpu_ns;
}

// This process's threads by id.
std::map<long, TaskTimes> thread_times() {
  std::map<long, TaskTimes> threads;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return threads;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string path = std::string("/proc/self/task/") + e->d_name + "/stat";
    TaskTimes t = task_times(path.c_str());
    if (!t.name.empty()) threads[std::atol(e->d_name)] = std::move(t);
  }
  closedir(dir);
  return threads;
}

int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

struct Probe {
  FILE* out = nullptr;
  GtkWindow* window = nullptr;
  std::vector<GtkRange*> scales;  // vertical ones: the attenuation columns
  int column = tonmira::bench::COLUMN_1000_HZ;
  int phase_s = 20;
  bool up = true;
  int server_pid = 0, sound_pid = 0;
  std::int64_t phase_start = 0, phase_cpu = 0, phase_process = 0, phase_server = 0, phase_sound = 0;
  std::map<long, TaskTimes> phase_threads;
  guint burst_timer = 0;
};

Probe probe;

void collect_scales(GtkWidget* widget) {
  if (GTK_IS_SCALE(widget) &&
      gtk_orientable_get_orientation(GTK_ORIENTABLE(widget)) == GTK_ORIENTATION_VERTICAL)
    probe.scales.push_back(GTK_RANGE(widget));
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c; c = c->next) collect_scales(GTK_WIDGET(c->data));
    g_list_free(children);
  }
}

void on_after_paint(GdkFrameClock*, gpointer) {
  if (!probe.out) return;
  std::fprintf(probe.out, "frame %lld\n", static_cast<long long>(clock_ns(CLOCK_MONOTONIC)));
}

void begin_phase() {
  probe.phase_start = clock_ns(CLOCK_MONOTONIC);
  probe.phase_cpu = clock_ns(CLOCK_THREAD_CPUTIME_ID);
  probe.phase_process = clock_ns(CLOCK_PROCESS_CPUTIME_ID);
  probe.phase_server = process_cpu_ns(probe.server_pid);
  probe.phase_sound = process_cpu_ns(probe.sound_pid);
  probe.phase_threads = thread_times();
}

void end_phase(const char* name) {
  std::fprintf(probe.out, "phase %s %lld %lld %lld %lld %lld %lld\n", name,
               static_cast<long long>(probe.phase_start),
               static_cast<long long>(clock_ns(CLOCK_MONOTONIC)),
               static_cast<long long>(clock_ns(CLOCK_THREAD_CPUTIME_ID) - probe.phase_cpu),
               static_cast<long long>(clock_ns(CLOCK_PROCESS_CPUTIME_ID) - probe.phase_process),
               static_cast<long long>(process_cpu_ns(probe.server_pid) - probe.phase_server),
               static_cast<long long>(process_cpu_ns(probe.sound_pid) - probe.phase_sound));
  const long ui = getpid();
  for (const auto& [tid, t] : thread_times()) {
    // A thread started during the phase counts from zero.
    const auto before = probe.phase_threads.find(tid);
    const std::int64_t start = before == probe.phase_threads.end() ? 0 : before->second.cpu_ns;
    std::fprintf(probe.out, "thread %s %ld %s %lld\n", name, tid, tid == ui ? "UI" : t.name.c_str(),
                 static_cast<long long>(t.cpu_ns - start));
  }
  std::fflush(probe.out);
}

gboolean move_slider(gpointer) {
  if (probe.column < static_cast<int>(probe.scales.size())) {
    gtk_range_set_value(probe.scales[static_cast<std::size_t>(probe.column)], probe.up ? 39 : 40);
    probe.up = !probe.up;
  }
  return G_SOURCE_CONTINUE;
}

gboolean end_bursts(gpointer) {
  g_source_remove(probe.burst_timer);
  end_phase("bursts");
  std::fprintf(probe.out, "done\n");
  std::fclose(probe.out);
  probe.out = nullptr;
  return G_SOURCE_REMOVE;
}

gboolean end_idle(gpointer) {
  end_phase("idle");
  begin_phase();
  move_slider(nullptr);
  probe.burst_timer = g_timeout_add(2000, move_slider, nullptr);
  g_timeout_add(static_cast<guint>(probe.phase_s) * 1000, end_bursts, nullptr);
  return G_SOURCE_REMOVE;
}

GtkWindow* mapped_window() {
  GtkWindow* window = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* t = toplevels; t && !window; t = t->next)
    if (gtk_widget_get_mapped(GTK_WIDGET(t->data))) window = GTK_WINDOW(t->data);
  g_list_free(toplevels);
  return window;
}

gboolean write_rss(gpointer) {
  FILE* f = std::fopen("/proc/self/status", "r");
  char line[256];
  long kib = -1;
  while (f && std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmRSS: %ld", &kib) == 1) break;
  if (f) std::fclose(f);
  if (probe.out) std::fprintf(probe.out, "rss %ld\n", kib);
  return G_SOURCE_REMOVE;
}

gboolean watch_map(gpointer) {
  if (!mapped_window()) return G_SOURCE_CONTINUE;
  g_timeout_add(2000, write_rss, nullptr);
  return G_SOURCE_REMOVE;
}

gboolean start(gpointer) {
  probe.window = mapped_window();
  if (!probe.window) return G_SOURCE_CONTINUE;  // not up yet
  collect_scales(GTK_WIDGET(probe.window));
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(probe.window));
  g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), nullptr);
  std::fprintf(probe.out, "scales %zu\n", probe.scales.size());
  begin_phase();
  g_timeout_add(static_cast<guint>(probe.phase_s) * 1000, end_idle, nullptr);
  return G_SOURCE_REMOVE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
  const char* path = std::getenv("PROBE_OUT");
  if (!path || !(probe.out = std::fopen(path, "w"))) return;
  probe.column = env_int("PROBE_COLUMN", tonmira::bench::COLUMN_1000_HZ);
  probe.phase_s = env_int("PROBE_PHASE_S", 20);
  probe.server_pid = env_int("PROBE_SERVER_PID", 0);
  probe.sound_pid = env_int("PROBE_SOUND_PID", 0);
  g_timeout_add(10, watch_map, nullptr);
  g_timeout_add(static_cast<guint>(env_int("PROBE_SETTLE_S", 3)) * 1000, start, nullptr);
}
