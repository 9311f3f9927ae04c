#include "audio/alsa_output.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <system_error>
#include <thread>
#include <variant>

#include "audio/sample_types.h"

namespace tonmira::audio {

namespace {

constexpr const char* PCM_NAME = "default";
// Plug devices report up to 10000 channels: the list holds the 32 smallest
// counts a device takes, which is where the choice falls (fewer first).
constexpr unsigned MAX_LISTED_CHANNELS = 32;
// The data callback always gets the requested 256 frames, but the device's
// period is sized by time. Through a PipeWire plugin the period becomes the
// node's latency, and a short one pulls the whole desktop graph down to its
// cycle: at 5.3 ms a host stealing 2 % of the CPU dropped whole blocks, at
// 21.3 ms cycles were still lost under a build, at 42.7 ms none were.
constexpr double PERIOD_SECONDS = 2048.0 / 48000.0;
// The device buffer is the cushion against a server that is late. On a
// virtual machine whose host steals CPU under load, 37-192 ms buffers all
// had gaps during a build and 256 ms had none. It does not delay a new
// burst: a restart drops what is queued (Fill::ReplaceQueued).
constexpr double BUFFER_SECONDS = TONMIRA_BUFFER_MS / 1000.0;
constexpr snd_pcm_uframes_t MIN_PERIODS = 2;
// Silence ahead of a burst that replaced the queue. Through PulseAudio the
// first 7.7-7.9 ms after a drop never reached the sink.
constexpr double RESTART_LEAD_SECONDS = 0.020;
// Recoveries in a row that moved no frame: the device is not coming back.
constexpr int MAX_FRUITLESS_RECOVERIES = 8;

struct Fd {
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  const int fd;
};

struct PcmCloser {
  void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

struct HwParamsFree {
  void operator()(snd_pcm_hw_params_t* p) const { snd_pcm_hw_params_free(p); }
};
using HwParams = std::unique_ptr<snd_pcm_hw_params_t, HwParamsFree>;

struct SwParamsFree {
  void operator()(snd_pcm_sw_params_t* p) const { snd_pcm_sw_params_free(p); }
};
using SwParams = std::unique_ptr<snd_pcm_sw_params_t, SwParamsFree>;

Error alsa_error(int err) { return Error{snd_strerror(err)}; }

Result<Pcm> open_pcm(int mode) {
  snd_pcm_t* pcm = nullptr;
  const int err = snd_pcm_open(&pcm, PCM_NAME, SND_PCM_STREAM_PLAYBACK, mode);
  if (err < 0) return alsa_error(err);
  return Pcm(pcm);
}

Result<HwParams> alloc_hw_params() {
  snd_pcm_hw_params_t* p = nullptr;
  const int err = snd_pcm_hw_params_malloc(&p);
  if (err < 0) return alsa_error(err);
  return HwParams(p);
}

struct FormatEntry {
  snd_pcm_format_t alsa;
  SampleFormat ours;
};

// Native-endian linear formats, in ALSA's enumeration order.
constexpr FormatEntry FORMATS[] = {
    {SND_PCM_FORMAT_S8, SampleFormat::I8},
    {SND_PCM_FORMAT_U8, SampleFormat::U8},
    {SND_PCM_FORMAT_S16, SampleFormat::I16},
    {SND_PCM_FORMAT_U16, SampleFormat::U16},
    {SND_PCM_FORMAT_S24, SampleFormat::I24},
    {SND_PCM_FORMAT_U24, SampleFormat::U24},
    {SND_PCM_FORMAT_S32, SampleFormat::I32},
    {SND_PCM_FORMAT_U32, SampleFormat::U32},
    {SND_PCM_FORMAT_FLOAT, SampleFormat::F32},
    {SND_PCM_FORMAT_FLOAT64, SampleFormat::F64},
    {SND_PCM_FORMAT_DSD_U8, SampleFormat::DsdU8},
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    {SND_PCM_FORMAT_DSD_U16_LE, SampleFormat::DsdU16},
    {SND_PCM_FORMAT_DSD_U32_LE, SampleFormat::DsdU32},
#else
    {SND_PCM_FORMAT_DSD_U16_BE, SampleFormat::DsdU16},
    {SND_PCM_FORMAT_DSD_U32_BE, SampleFormat::DsdU32},
#endif
};

std::uint32_t min_rate_of(const snd_pcm_hw_params_t* hw) {
  unsigned rate = 0;
  int dir = 0;
  if (snd_pcm_hw_params_get_rate_min(hw, &rate, &dir) < 0) return 0;
  return dir > 0 ? rate + 1 : rate;  // an open lower bound excludes `rate`
}

std::uint32_t max_rate_of(const snd_pcm_hw_params_t* hw) {
  unsigned rate = 0;
  int dir = 0;
  if (snd_pcm_hw_params_get_rate_max(hw, &rate, &dir) < 0) return 0;
  return dir < 0 && rate > 0 ? rate - 1 : rate;
}

std::uint32_t clamp_frames(snd_pcm_uframes_t frames) {
  return static_cast<std::uint32_t>(std::min<snd_pcm_uframes_t>(frames, UINT32_MAX));
}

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

// A modest real-time priority keeps the stream fed while other programs load
// the machine. Where the system does not grant it, normal priority is fine
// and not worth a message.
void request_realtime_priority() {
  if (!TONMIRA_REALTIME) return;
  constexpr int PRIORITY = 10;
  sched_param param{};
  param.sched_priority = std::min(PRIORITY, sched_get_priority_max(SCHED_FIFO));
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

// Sound-server plugins start their client threads inside snd_pcm_open, and a
// thread inherits the policy of the thread that creates it. Opening from a
// real-time thread therefore puts the plugin's threads on the audio path at
// our priority too; a starved client thread drops out like a starved stream
// thread. Runs `work` inline if no thread can be started.
template <class Work>
auto on_realtime_thread(Work work) -> decltype(work()) {
  std::optional<decltype(work())> result;
  try {
    std::thread opener([&] {
      pthread_setname_np(pthread_self(), "tonmira-open");
      request_realtime_priority();
      result.emplace(work());
    });
    opener.join();
  } catch (const std::system_error&) {
    if (!result) result.emplace(work());
  }
  return std::move(*result);
}

// A stream of samples of type T. The PCM is in nonblocking mode.
template <class T>
class AlsaStream final : public OutputStream {
 public:
  AlsaStream(Pcm pcm, unsigned channels, snd_pcm_uframes_t chunk, snd_pcm_uframes_t lead_frames,
             SampleCallback<T> data, ErrorCallback error)
      : pcm_(std::move(pcm)),
        channels_(channels),
        chunk_(chunk),
        lead_frames_(lead_frames),
        data_(std::move(data)),
        error_(std::move(error)),
        buffer_(static_cast<std::size_t>(chunk) * channels, SampleType<T>::silence),
        spare_(buffer_),
        silence_(buffer_),
        pollfds_(static_cast<std::size_t>(std::max(snd_pcm_poll_descriptors_count(pcm_.get()), 0)) + 2),
        wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

  ~AlsaStream() override {
    stop_.store(true, std::memory_order_release);
    wake();
    if (thread_.joinable()) thread_.join();
    snd_pcm_drop(pcm_.get());
  }

  void wake() override {
    const std::uint64_t one = 1;
    if (wake_.fd >= 0) [[maybe_unused]] auto n = write(wake_.fd, &one, sizeof one);
  }

  StreamHealth health() const override {
    StreamHealth h;
    h.underruns = underruns_.load(std::memory_order_relaxed);
    h.stopped = stopped_.load(std::memory_order_acquire);
    if (h.stopped) h.reason = reason_.data();
    return h;
  }

  Status play() override {
    if (thread_.joinable()) return Error{"Stream is already playing"};
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
      return Error{e.what()};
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
    auto& spare = spare_;
    const auto& silence = silence_;
    snd_pcm_t* pcm = pcm_.get();
    UnderrunThrottle throttle;
    int fruitless = 0;
    snd_pcm_uframes_t lead = 0;  // frames of silence still to go first
    snd_pcm_uframes_t left = 0;  // frames of `current` still to go
    const T* next = nullptr;
    bool spare_ready = false;  // filled early, plays after `current`

    // The stale frames go, and the new buffer plays next; with the start
    // threshold at a full buffer, playing resumes once it is refilled,
    // which takes the generator a few milliseconds. A sound server loses
    // the first milliseconds of a stream that starts afresh, so a lead of
    // silence goes first and the new buffer arrives whole.
    auto replace_queue = [&] {
      snd_pcm_drop(pcm);
      snd_pcm_prepare(pcm);
      lead = lead_frames_;
    };
    auto start_current = [&] {
      left = chunk_;
      next = current.data();
    };

    while (!stop_.load(std::memory_order_acquire)) {
      if (lead == 0 && left == 0) {
        if (spare_ready) {
          current.swap(spare);
          spare_ready = false;
        } else if (data_(std::span<T>(current)) == Fill::ReplaceQueued) {
          replace_queue();
        }
        start_current();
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
        if (wait_for_room_or_wake() && !spare_ready) {
          if (data_(std::span<T>(spare)) == Fill::ReplaceQueued) {
            // What was left of `current` belongs to the burst just cut.
            current.swap(spare);
            replace_queue();
            start_current();
          } else {
            spare_ready = true;
          }
        }
        continue;
      }
      if (snd_pcm_recover(pcm, err, 1) < 0 || ++fruitless > MAX_FRUITLESS_RECOVERIES) {
        stop_for_good(err);
        error_(snd_strerror(err));
        return;
      }
      if (err == -EPIPE) underruns_.fetch_add(1, std::memory_order_relaxed);
      if (err != -EINTR && throttle.should_report()) error_(snd_strerror(err));
    }
  }

  // True when woken rather than by the device or the timeout.
  bool wait_for_room_or_wake() {
    snd_pcm_t* pcm = pcm_.get();
    const int wanted = snd_pcm_poll_descriptors_count(pcm);
    const auto count = static_cast<unsigned>(
        std::clamp(wanted, 0, static_cast<int>(pollfds_.size()) - 1));
    snd_pcm_poll_descriptors(pcm, pollfds_.data(), count);
    pollfds_[count] = pollfd{wake_.fd, POLLIN, 0};
    if (poll(pollfds_.data(), count + 1, 100) <= 0) return false;
    unsigned short revents = 0;
    snd_pcm_poll_descriptors_revents(pcm, pollfds_.data(), count, &revents);
    if (!(pollfds_[count].revents & POLLIN)) return false;
    std::uint64_t wakes = 0;
    while (read(wake_.fd, &wakes, sizeof wakes) > 0) {
    }
    return true;
  }

  void stop_for_good(int err) {
    std::snprintf(reason_.data(), reason_.size(), "%s", snd_strerror(err));
    stopped_.store(true, std::memory_order_release);
  }

  Pcm pcm_;
  const unsigned channels_;
  const snd_pcm_uframes_t chunk_;  // frames per data callback
  const snd_pcm_uframes_t lead_frames_;  // of silence before a replacing buffer
  SampleCallback<T> data_;
  ErrorCallback error_;
  std::vector<T> buffer_;
  std::vector<T> spare_;
  const std::vector<T> silence_;  // one chunk of it
  std::vector<pollfd> pollfds_;  // the device's, then wake_
  Fd wake_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> underruns_{0};
  std::atomic<bool> stopped_{false};
  std::array<char, 256> reason_{};  // written once, before stopped_
  std::thread thread_;
};

snd_pcm_format_t alsa_format_of(SampleFormat ours) {
  for (const auto& format : FORMATS) {
    if (format.ours == ours) return format.alsa;
  }
  return SND_PCM_FORMAT_UNKNOWN;
}

class AlsaDevice final : public OutputDevice {
 public:
  Result<std::string> name() const override {
    if (auto hinted = hinted_description()) return *hinted;
    return card_name();
  }

  Result<std::vector<SupportedRange>> supported_ranges() const override {
    auto pcm = open_pcm(SND_PCM_NONBLOCK);
    if (!pcm) return std::move(pcm).error();
    auto any = alloc_hw_params();
    if (!any) return std::move(any).error();
    if (int err = snd_pcm_hw_params_any(pcm->get(), any->get()); err < 0) return alsa_error(err);
    auto by_format = alloc_hw_params();
    auto by_channels = alloc_hw_params();
    if (!by_format) return std::move(by_format).error();
    if (!by_channels) return std::move(by_channels).error();

    std::vector<SupportedRange> ranges;
    for (const auto& format : FORMATS) {
      if (snd_pcm_hw_params_test_format(pcm->get(), any->get(), format.alsa) != 0) continue;
      snd_pcm_hw_params_copy(by_format->get(), any->get());
      if (snd_pcm_hw_params_set_format(pcm->get(), by_format->get(), format.alsa) < 0) continue;
      unsigned lo = 0;
      unsigned hi = 0;
      if (snd_pcm_hw_params_get_channels_min(by_format->get(), &lo) < 0 ||
          snd_pcm_hw_params_get_channels_max(by_format->get(), &hi) < 0) {
        continue;
      }
      // A device whose smallest count lies above the cap still gets its list.
      hi = std::min(hi, lo + (MAX_LISTED_CHANNELS - 1));
      for (unsigned ch = lo; ch <= hi; ++ch) {
        snd_pcm_hw_params_copy(by_channels->get(), by_format->get());
        if (snd_pcm_hw_params_set_channels(pcm->get(), by_channels->get(), ch) < 0) continue;
        snd_pcm_uframes_t period_min = 0;
        snd_pcm_uframes_t period_max = 0;
        int dir = 0;
        snd_pcm_hw_params_get_period_size_min(by_channels->get(), &period_min, &dir);
        snd_pcm_hw_params_get_period_size_max(by_channels->get(), &period_max, &dir);
        ranges.push_back({static_cast<std::uint16_t>(ch), min_rate_of(by_channels->get()),
                          max_rate_of(by_channels->get()), format.ours, clamp_frames(period_min),
                          clamp_frames(period_max)});
      }
    }
    return ranges;
  }

  Result<std::unique_ptr<OutputStream>> build_stream(const StreamConfig& config,
                                                     DataCallback data,
                                                     ErrorCallback error) override {
    const snd_pcm_uframes_t chunk = std::max<snd_pcm_uframes_t>(config.buffer_frames, 1);
    const snd_pcm_format_t format =
        std::visit([](auto& cb) { return alsa_format_of(SampleType<sample_of<decltype(cb)>>::format); }, data);
    auto pcm = on_realtime_thread([&]() -> Result<Pcm> {
      // Never wait for a device that another program holds: the UI thread
      // opens, at start and while reopening a stopped output.
      auto opened = open_pcm(SND_PCM_NONBLOCK);
      if (!opened) return std::move(opened).error();
      if (auto status = configure(opened->get(), config, format, chunk); !status) {
        return std::move(status).error();
      }
      if (int err = snd_pcm_nonblock(opened->get(), 1); err < 0) return alsa_error(err);
      return opened;
    });
    if (!pcm) return std::move(pcm).error();
    const auto lead = chunk * static_cast<snd_pcm_uframes_t>(std::ceil(
                                  config.sample_rate * RESTART_LEAD_SECONDS /
                                  static_cast<double>(chunk)));
    return std::visit(
        [&](auto& cb) -> std::unique_ptr<OutputStream> {
          return std::make_unique<AlsaStream<sample_of<decltype(cb)>>>(
              std::move(*pcm), config.channels, chunk, lead, std::move(cb), std::move(error));
        },
        data);
  }

 private:
  static Status configure(snd_pcm_t* pcm, const StreamConfig& config, snd_pcm_format_t format,
                          snd_pcm_uframes_t chunk) {
    auto hw = alloc_hw_params();
    if (!hw) return std::move(hw).error();
    snd_pcm_uframes_t period = 0;
    snd_pcm_uframes_t buffer = 0;
    if (auto status = configure_hw(pcm, hw->get(), config, format, chunk, period, buffer);
        !status) {
      return status;
    }
    return configure_sw(pcm, chunk, period, buffer);
  }

  static Status configure_hw(snd_pcm_t* pcm, snd_pcm_hw_params_t* hw, const StreamConfig& config,
                             snd_pcm_format_t format, snd_pcm_uframes_t chunk,
                             snd_pcm_uframes_t& period, snd_pcm_uframes_t& buffer) {
    int err = snd_pcm_hw_params_any(pcm, hw);
    if (err >= 0) err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (err >= 0) err = snd_pcm_hw_params_set_format(pcm, hw, format);
    if (err >= 0) err = snd_pcm_hw_params_set_channels(pcm, hw, config.channels);
    if (err >= 0) err = snd_pcm_hw_params_set_rate(pcm, hw, config.sample_rate, 0);
    const auto chunks = std::max<snd_pcm_uframes_t>(
        1, static_cast<snd_pcm_uframes_t>(std::lround(config.sample_rate * PERIOD_SECONDS /
                                                      static_cast<double>(chunk))));
    period = chunks * chunk;
    int dir = 0;
    if (err >= 0) err = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir);
    if (err < 0) return alsa_error(err);
    const auto wanted = static_cast<snd_pcm_uframes_t>(config.sample_rate * BUFFER_SECONDS);
    const snd_pcm_uframes_t periods = std::max(MIN_PERIODS, wanted / period);
    buffer = periods * period;
    err = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer);
    if (err >= 0) err = snd_pcm_hw_params(pcm, hw);
    if (err >= 0) err = snd_pcm_hw_params_get_period_size(hw, &period, &dir);
    if (err >= 0) err = snd_pcm_hw_params_get_buffer_size(hw, &buffer);
    if (err < 0) return alsa_error(err);
    return {};
  }

  static Status configure_sw(snd_pcm_t* pcm, snd_pcm_uframes_t chunk, snd_pcm_uframes_t period,
                            snd_pcm_uframes_t buffer) {
    snd_pcm_sw_params_t* raw = nullptr;
    int err = snd_pcm_sw_params_malloc(&raw);
    if (err < 0) return alsa_error(err);
    SwParams sw(raw);
    err = snd_pcm_sw_params_current(pcm, raw);
    // Start once the buffer is full, so playing begins with a full cushion;
    // a buffer smaller than one chunk is full when the chunk's first part is in.
    const snd_pcm_uframes_t start = buffer >= chunk ? buffer / chunk * chunk : buffer;
    if (err >= 0) err = snd_pcm_sw_params_set_start_threshold(pcm, raw, start);
    if (err >= 0) err = snd_pcm_sw_params_set_avail_min(pcm, raw, period);
    if (err >= 0) err = snd_pcm_sw_params(pcm, raw);
    if (err < 0) return alsa_error(err);
    return {};
  }

  static std::optional<std::string> hinted_description() {
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints) return std::nullopt;
    std::optional<std::string> found;
    for (void** hint = hints; *hint && !found; ++hint) {
      char* name = snd_device_name_get_hint(*hint, "NAME");
      char* desc = snd_device_name_get_hint(*hint, "DESC");
      if (name && desc && std::strcmp(name, PCM_NAME) == 0 && *desc) {
        std::string text(desc);
        std::replace(text.begin(), text.end(), '\n', ' ');
        found = std::move(text);
      }
      std::free(name);
      std::free(desc);
    }
    snd_device_name_free_hint(hints);
    return found;
  }

  static Result<std::string> card_name() {
    auto pcm = open_pcm(SND_PCM_NONBLOCK);
    if (!pcm) return std::move(pcm).error();
    snd_pcm_info_t* info = nullptr;
    snd_pcm_info_alloca(&info);
    if (int err = snd_pcm_info(pcm->get(), info); err < 0) return alsa_error(err);
    const int card = snd_pcm_info_get_card(info);
    if (card < 0) return Error{"The default device belongs to no card"};
    char* name = nullptr;
    if (int err = snd_card_get_name(card, &name); err < 0) return alsa_error(err);
    std::string text(name);
    std::free(name);
    return text;
  }
};

void ignore_alsa_message(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

std::unique_ptr<OutputDevice> default_output_device() {
  snd_pcm_t* pcm = nullptr;
  const int err = snd_pcm_open(&pcm, PCM_NAME, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (err == -ENOENT || err == -ENODEV || err == -ENXIO) return nullptr;
  if (err == 0) snd_pcm_close(pcm);
  return std::make_unique<AlsaDevice>();
}

void silence_library_diagnostics() { snd_lib_error_set_handler(ignore_alsa_message); }

}  // namespace tonmira::audio
