#include "audio/alsa_stream.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "audio/alsa_config.h"
#include "audio/realtime_thread.h"
#include "audio/sample_types.h"

namespace tonmira::audio {

namespace {

// Recoveries in a row that moved no frame: the device is not coming back.
constexpr int MAX_FRUITLESS_RECOVERIES = 8;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// One monotonic second between underrun lines, so a struggling device
// cannot flood the console.
class UnderrunThrottle {
 public:
  bool should_report() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::int64_t now_ns = std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
    if (reported_ && now_ns - last_ns_ < 1'000'000'000) return false;
    reported_ = true;
    last_ns_ = now_ns;
    return true;
  }

 private:
  bool reported_ = false;
  std::int64_t last_ns_ = 0;
};

// A stream of samples of type T. The PCM is in nonblocking mode.
template <class T>
class AlsaStream final : public OutputStream {
 public:
  AlsaStream(Pcm pcm, Fd wake, unsigned channels, snd_pcm_uframes_t chunk,
             const StreamTiming& timing, SampleCallback<T> data, ErrorCallback error)
      : pcm_(std::move(pcm)),
        channels_(channels),
        chunk_(chunk),
        timing_(timing),
        data_(std::move(data)),
        error_(std::move(error)),
        buffer_(static_cast<std::size_t>(chunk) * channels, SILENCE<T>),
        silence_(buffer_),
        pollfds_(static_cast<std::size_t>(std::max(snd_pcm_poll_descriptors_count(pcm_.get()), 0)) + 2),
        wake_(std::move(wake)) {}

  ~AlsaStream() override {
    stop_.store(true, std::memory_order_release);
    wake();
    if (thread_.joinable()) thread_.join();
    snd_pcm_drop(pcm_.get());
  }

  void wake() override {
    const std::uint64_t one = 1;
    // Fails only when the counter is full, and then the stream is woken already.
    [[maybe_unused]] const auto n = write(wake_.get(), &one, sizeof one);
  }

  StreamHealth health() const override {
    StreamHealth h;
    h.underruns = underruns_.load(std::memory_order_relaxed);
    h.stopped = stopped_.load(std::memory_order_acquire);
    if (h.stopped) {
      h.error_code = -stop_error_;
      h.reason = reason_.data();
    }
    return h;
  }

  StreamTiming timing() const override { return timing_; }

  Status play() override {
    if (thread_.joinable()) return Error{"Stream is already playing"};
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
      return Error{e.what(), e.code().value()};
    }
    return {};
  }

 private:
  void run() {
    pthread_setname_np(pthread_self(), "tonmira-audio");
    request_realtime_priority();
    pump();
  }

  // Writes never block: the thread waits on the device and on wake_ at
  // once, so that a restart is fetched as soon as it happens rather than
  // when the device next has room, up to a period later.
  void pump() {
    auto& current = buffer_;
    const auto& silence = silence_;
    snd_pcm_t* pcm = pcm_.get();
    UnderrunThrottle throttle;
    int fruitless = 0;
    const snd_pcm_uframes_t lead_frames = timing_.lead_frames;
    snd_pcm_uframes_t lead = 0;  // frames of silence still to go first
    snd_pcm_uframes_t left = 0;  // frames of `current` still to go
    const T* next = nullptr;

    // The stale frames go, and what the callback fills next plays next;
    // with the start threshold at a full buffer, playing resumes once it is
    // refilled, which takes the generator a few milliseconds. A sound
    // server loses the first milliseconds of a stream that starts afresh,
    // so a lead of silence goes first and the new buffer arrives whole.
    // ALSA's error if the drop or the prepare failed.
    auto replace_queue = [&] {
      int err = snd_pcm_drop(pcm);
      if (err >= 0) err = snd_pcm_prepare(pcm);
      lead = lead_frames;
      return err;
    };
    // A failed write, drop or prepare: mended and reported (an underrun at
    // most once a second), or the end of the stream. False at the end.
    auto recover = [&](int err) {
      if (snd_pcm_recover(pcm, err, 1) < 0 || ++fruitless > MAX_FRUITLESS_RECOVERIES) {
        stop_for_good(err);
        error_(StreamError{-err, snd_strerror(err)});
        return false;
      }
      if (err == -EPIPE) underruns_.fetch_add(1, std::memory_order_relaxed);
      if (err != -EINTR && throttle.should_report()) error_(StreamError{-err, snd_strerror(err)});
      return true;
    };

    while (!stop_.load(std::memory_order_acquire)) {
      if (lead == 0 && left == 0) {
        const Fill fill = data_(std::span<T>(current));
        left = chunk_;
        next = current.data();
        if (fill == Fill::ReplaceQueued) {
          if (const int err = replace_queue(); err < 0 && !recover(err)) return;
        }
      }
      const bool leading = lead > 0;
      const snd_pcm_sframes_t written =
          snd_pcm_writei(pcm, leading ? silence.data() : next, leading ? std::min(lead, chunk_) : left);
      if (written >= 0) {
        const auto frames = static_cast<snd_pcm_uframes_t>(written);
        if (leading) {
          lead -= frames;
        } else {
          next += static_cast<std::size_t>(frames) * channels_;
          left -= frames;
        }
        if (written > 0) fruitless = 0;
        continue;
      }
      const int err = static_cast<int>(written);
      if (err == -EAGAIN) {
        if (!wait_for_room_or_wake() || stop_.load(std::memory_order_acquire)) continue;
        // A wake is asked about with an empty buffer, which needs no room,
        // so none waits for the device however full the queue is. What is
        // left of `current` then belongs to the burst just cut.
        if (data_(std::span<T>()) == Fill::ReplaceQueued) {
          left = 0;
          if (const int failed = replace_queue(); failed < 0 && !recover(failed)) return;
        }
        continue;
      }
      if (!recover(err)) return;
    }
  }

  // True when woken rather than by the device or the timeout.
  bool wait_for_room_or_wake() {
    snd_pcm_t* pcm = pcm_.get();
    const int wanted = snd_pcm_poll_descriptors_count(pcm);
    const auto count = static_cast<unsigned>(
        std::clamp(wanted, 0, static_cast<int>(pollfds_.size()) - 1));
    snd_pcm_poll_descriptors(pcm, pollfds_.data(), count);
    pollfds_[count] = pollfd{wake_.get(), POLLIN, 0};
    if (poll(pollfds_.data(), count + 1, 100) <= 0) return false;
    // Called for its side effect: a plugin's descriptor (a sound server's
    // pipe, a timer) is only cleared here, and left ready the next poll
    // would return at once. Whether the device has room, the next write
    // finds out.
    unsigned short revents = 0;
    snd_pcm_poll_descriptors_revents(pcm, pollfds_.data(), count, &revents);
    if (!(pollfds_[count].revents & POLLIN)) return false;
    std::uint64_t wakes = 0;
    while (read(wake_.get(), &wakes, sizeof wakes) > 0) {
    }
    return true;
  }

  void stop_for_good(int err) {
    stop_error_ = err;
    std::snprintf(reason_.data(), reason_.size(), "%s", snd_strerror(err));
    stopped_.store(true, std::memory_order_release);
  }

  Pcm pcm_;
  const unsigned channels_;
  const snd_pcm_uframes_t chunk_;  // frames per data callback
  const StreamTiming timing_;
  SampleCallback<T> data_;
  ErrorCallback error_;
  std::vector<T> buffer_;
  const std::vector<T> silence_;  // one chunk of it
  std::vector<pollfd> pollfds_;  // the device's, then wake_
  Fd wake_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> underruns_{0};
  std::atomic<bool> stopped_{false};
  int stop_error_ = 0;               // written once, before stopped_
  std::array<char, 256> reason_{};  // written once, before stopped_
  std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<OutputStream>> build_alsa_stream(const StreamConfig& config,
                                                        snd_pcm_format_t format,
                                                        snd_pcm_uframes_t chunk, DataCallback data,
                                                        ErrorCallback error) {
  // First, so that a stream that could not be woken opens no device: every
  // restart would wait for the device's next period instead, unsaid.
  Fd wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (wake.get() < 0) return alsa_error(-errno);
  auto pcm = open_configured_pcm(config, format, chunk);
  if (!pcm) return std::move(pcm).error();
  snd_pcm_uframes_t buffer = 0;
  snd_pcm_uframes_t period = 0;
  if (int err = snd_pcm_get_params(pcm->get(), &buffer, &period); err < 0) return alsa_error(err);
  const StreamTiming timing{config.sample_rate, clamp_frames(period), clamp_frames(buffer),
                            planned_timing(config.sample_rate, clamp_frames(chunk)).lead_frames};
  return std::visit(
      [&](auto& callback) -> std::unique_ptr<OutputStream> {
        return std::make_unique<AlsaStream<sample_of<decltype(callback)>>>(
            std::move(*pcm), std::move(wake), config.channels, chunk, timing, std::move(callback),
            std::move(error));
      },
      data);
}

}  // namespace tonmira::audio
