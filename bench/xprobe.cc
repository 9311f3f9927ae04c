// Timing probes for the whole-process scripts, on CLOCK_MONOTONIC (the clock
// the fake device stamps its play log with):
//   xprobe launch CMD [ARG...]   starts CMD, prints "pid <pid>" and, once its
//                                first top-level window is mapped, "map_ms
//                                <ms since just before the fork>"; then waits
//                                for CMD and exits with its status
//   xprobe wheel X Y BUTTON      moves the pointer to X,Y and clicks BUTTON
//                                through XTest; prints the clock just before
//                                the click leaves and once the server has it
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

std::int64_t now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

struct DisplayClose {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayClose>;

DisplayPtr open_display() {
  DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) std::fprintf(stderr, "xprobe: cannot open display\n");
  return display;
}

long window_pid(Display* d, Window w) {
  const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                         &after, &data) == Success &&
      data && format == 32 && items == 1) {
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  return pid;
}

int wait_child(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

int launch(char** command) {
  DisplayPtr display = open_display();
  if (!display) return 1;
  Display* d = display.get();
  // Listen before the child exists, so no map can be missed.
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, False);

  const std::int64_t start = now_ns();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("xprobe: fork");
    return 1;
  }
  if (child == 0) {
    close(ConnectionNumber(d));
    execvp(command[0], command);
    std::perror("xprobe: exec");
    _exit(127);
  }
  std::printf("pid %d\n", static_cast<int>(child));
  std::fflush(stdout);

  const std::int64_t deadline = start + 20'000'000'000;
  bool mapped = false;
  while (!mapped) {
    while (!mapped && XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      if (event.type == MapNotify && window_pid(d, event.xmap.window) == child) {
        std::printf("map_ms %.3f\n", static_cast<double>(now_ns() - start) / 1e6);
        std::fflush(stdout);
        mapped = true;
      }
    }
    if (mapped) break;
    const std::int64_t left = deadline - now_ns();
    if (left <= 0) {
      std::fprintf(stderr, "xprobe: no window mapped within 20 s\n");
      kill(child, SIGTERM);
      wait_child(child);
      return 1;
    }
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(d), &fds);
    timeval tv{static_cast<time_t>(left / 1'000'000'000),
               static_cast<suseconds_t>(left % 1'000'000'000 / 1000)};
    select(ConnectionNumber(d) + 1, &fds, nullptr, nullptr, &tv);
  }
  display.reset();
  return wait_child(child);
}

int wheel(int x, int y, unsigned button) {
  DisplayPtr display = open_display();
  if (!display) return 1;
  Display* d = display.get();
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(d, &event_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "xprobe: the server has no XTest\n");
    return 1;
  }
  XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
  XSync(d, False);
  const std::int64_t sent = now_ns();
  XTestFakeButtonEvent(d, button, True, CurrentTime);
  XTestFakeButtonEvent(d, button, False, CurrentTime);
  XSync(d, False);
  const std::int64_t acknowledged = now_ns();
  std::printf("%lld %lld\n", static_cast<long long>(sent), static_cast<long long>(acknowledged));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "launch") == 0) return launch(argv + 2);
  if (argc == 5 && std::strcmp(argv[1], "wheel") == 0) {
    return wheel(std::atoi(argv[2]), std::atoi(argv[3]),
                 static_cast<unsigned>(std::atoi(argv[4])));
  }
  std::fprintf(stderr, "usage: xprobe launch CMD [ARG...] | wheel X Y BUTTON\n");
  return 2;
}
