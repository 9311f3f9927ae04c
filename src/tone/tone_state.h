// The one shared record: the current burst, the oscillator and the capture
// ring of the most recent samples, behind one mutex. The audio thread calls
// next_sample once per frame with the lock held; the UI thread locks it for
// a burst restart, a time-window store, or a snapshot for the view.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace tonmira::tone {

inline constexpr std::size_t RING_SIZE = 32768;
inline constexpr double TWO_PI = 6.283185307179586;
inline constexpr double HEADROOM = 0.999999;

struct ToneState {
  std::vector<float> capture;  // RING_SIZE slots, allocated once
  double gain = 1.0;
  std::uint64_t remaining = 0;
  double phase = 0.0;
  std::uint64_t write_index = 0;
  double time_window = 0.5;
  std::int32_t frequency_hz = 20;
  std::uint32_t sample_rate = 0;
  bool finished = true;
};

// Burst length N and ramp length R at a sample rate.
std::uint64_t burst_length(std::uint32_t sample_rate);
std::uint64_t ramp_length(std::uint32_t sample_rate);

// One sample of the burst, also written into the capture ring. The caller
// holds the record's mutex; this neither locks, blocks nor allocates.
float next_sample(ToneState& state);

// Starts a fresh 3-second burst: every burst field at once, ring cleared.
// The caller holds the record's mutex.
void restart_burst(ToneState& state, std::int32_t frequency_hz, double gain);

// The record with its mutex and the mark that a holder failed while holding
// the lock. Shared between threads through ToneRef (atomic count).
class SharedTone {
 public:
  explicit SharedTone(std::uint32_t sample_rate);
  SharedTone(const SharedTone&) = delete;
  SharedTone& operator=(const SharedTone&) = delete;

  // Holds the mutex for its lifetime. If it is destroyed by an exception
  // unwinding through the critical section, the record becomes unusable
  // for every later holder.
  class Guard {
   public:
    explicit Guard(SharedTone& owner)
        : owner_(owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
    ~Guard() {
      if (std::uncaught_exceptions() > exceptions_) owner_.unusable_ = true;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    bool usable() const { return !owner_.unusable_; }
    ToneState& operator*() const { return owner_.state_; }
    ToneState* operator->() const { return &owner_.state_; }

   private:
    SharedTone& owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  [[nodiscard]] Guard lock() { return Guard(*this); }

 private:
  std::mutex mutex_;
  bool unusable_ = false;  // guarded by mutex_
  ToneState state_;
};

using ToneRef = std::shared_ptr<SharedTone>;

// A record in its initial state: silent until the first burst.
ToneRef make_tone_state(std::uint32_t sample_rate);

}  // namespace tonmira::tone
