// A mutex with priority inheritance: a thread of real-time priority that
// blocks on it lifts the holder meanwhile, so that the holder is not
// preempted inside its short critical section. Where the system has no
// priority inheritance it is a plain mutex, silently: the console's lines
// are fixed. Any other failure of pthread breaks an invariant of the
// program (a mutex unlocked by a thread that does not hold it, say) and
// aborts with its reason.
#pragma once

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tonmira {

class PiMutex {
 public:
  PiMutex() {
    pthread_mutexattr_t attr;
    check(pthread_mutexattr_init(&attr), "pthread_mutexattr_init");
    const int inherit = pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);
    if (inherit != ENOTSUP) check(inherit, "pthread_mutexattr_setprotocol");
    int err = pthread_mutex_init(&mutex_, &attr);
    if (err == ENOTSUP && inherit == 0) {
      // The library has the protocol but the kernel does not.
      check(pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_NONE), "pthread_mutexattr_setprotocol");
      err = pthread_mutex_init(&mutex_, &attr);
    }
    check(err, "pthread_mutex_init");
    check(pthread_mutexattr_destroy(&attr), "pthread_mutexattr_destroy");
  }
  ~PiMutex() { check(pthread_mutex_destroy(&mutex_), "pthread_mutex_destroy"); }
  PiMutex(const PiMutex&) = delete;
  PiMutex& operator=(const PiMutex&) = delete;

  void lock() { check(pthread_mutex_lock(&mutex_), "pthread_mutex_lock"); }
  void unlock() { check(pthread_mutex_unlock(&mutex_), "pthread_mutex_unlock"); }

 private:
  static void check(int err, const char* call) {
    if (err == 0) [[likely]] return;
    std::fprintf(stderr, "PiMutex: %s: %s\n", call, std::strerror(err));
    std::abort();
  }

  pthread_mutex_t mutex_;
};

}  // namespace tonmira
