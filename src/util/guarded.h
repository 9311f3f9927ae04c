// A value behind a PiMutex, with the mark that a holder failed while
// holding the lock: after that the value may be half written, and every
// later holder is told so.
#pragma once

#include <exception>
#include <mutex>
#include <utility>

#include "util/pi_mutex.h"

namespace tonmira {

template <class T>
class Guarded {
 public:
  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Holds the mutex for its lifetime. If it is destroyed by an exception
  // unwinding through the critical section, the value becomes unusable
  // for every later holder.
  class Guard {
   public:
    explicit Guard(Guarded& owner)
        : owner_(owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
    ~Guard() {
      if (std::uncaught_exceptions() > exceptions_) owner_.unusable_ = true;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    bool usable() const { return !owner_.unusable_; }
    T& operator*() const { return owner_.value_; }
    T* operator->() const { return &owner_.value_; }

   private:
    Guarded& owner_;
    std::unique_lock<PiMutex> lock_;
    int exceptions_;
  };

  [[nodiscard]] Guard lock() { return Guard(*this); }

 private:
  PiMutex mutex_;
  bool unusable_ = false;  // guarded by mutex_
  T value_;
};

}  // namespace tonmira
