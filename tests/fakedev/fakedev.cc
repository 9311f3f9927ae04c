// A fake playback device for tests, loaded by alsa-lib as PCM type "fakedev".
// It advertises the limits its configuration names, consumes frames at the
// pace of the clock (or at once), appends everything it is given to a file,
// and fails on demand: at open, or later as an unplugged device would. What a
// drop discards before it was played is cut from the file again, so that the
// file holds what a listener would have heard.
//
// Its hardware pointer is a pure function of the monotonic clock since start,
// clamped to what was written, so delay and play times agree exactly with
// the clock; only wake-ups come in period-sized ticks of a timerfd.
//
// Its configuration's keys are listed where they are parsed (parse below);
// tests write it through fakedev_conf.h.

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::uint64_t NS_PER_S = 1'000'000'000;

enum class Pace { realtime, fast };

struct Settings {
  unsigned channels_min = 1;
  unsigned channels_max = 2;
  std::vector<unsigned> rates{48000};
  std::optional<unsigned> rate_min;
  std::optional<unsigned> rate_max;
  std::vector<unsigned> formats{SND_PCM_FORMAT_FLOAT_LE};
  unsigned period_min = 32;  // frames
  unsigned period_max = 16384;
  unsigned periods_min = 2;
  unsigned periods_max = 64;
  std::string file;
  std::string playlog;
  Pace pace = Pace::realtime;
  int open_error = 0;
  int prepare_error = 0;
  std::optional<std::uint64_t> vanish_after_frames;
  std::optional<std::uint64_t> jam_after_frames;
};

std::uint64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * NS_PER_S + static_cast<std::uint64_t>(ts.tv_nsec);
}

struct Fd {
  int fd = -1;
  Fd() = default;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(-1); }
  void reset(int f) {
    if (fd >= 0) close(fd);
    fd = f;
  }
};

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

struct Fakedev {
  snd_pcm_ioplug_t io{};
  Settings cfg;
  Fd timer;
  Fd out;
  std::unique_ptr<FILE, FileCloser> playlog;

  // Fixed by hw_params / sw_params.
  unsigned rate = 0;
  std::size_t frame_bytes = 0;
  snd_pcm_uframes_t buffer_size = 0;
  snd_pcm_uframes_t period_size = 0;
  snd_pcm_uframes_t avail_min = 1;
  snd_pcm_uframes_t boundary = 0;
  std::uint64_t period_ns = 0;

  // The current run, from prepare on.
  std::uint64_t written = 0;
  std::uint64_t played = 0;
  std::uint64_t start_ns = 0;
  bool running = false;
  // Playlog lines of frames written before start: (file index, run index).
  std::vector<std::pair<std::uint64_t, std::uint64_t>> unstarted;

  // The device's whole life since open.
  std::uint64_t file_frames = 0;
  std::uint64_t played_before = 0;
  std::uint64_t transferred = 0;  // every frame taken, dropped ones too
  bool vanished = false;
};

Fakedev& dev_of(snd_pcm_ioplug_t* io) { return *static_cast<Fakedev*>(io->private_data); }

void arm_timer(Fakedev& dev, std::uint64_t first_ns, std::uint64_t interval_ns) {
  itimerspec spec{};
  spec.it_value.tv_sec = static_cast<time_t>(first_ns / NS_PER_S);
  spec.it_value.tv_nsec = static_cast<long>(first_ns % NS_PER_S);
  spec.it_interval.tv_sec = static_cast<time_t>(interval_ns / NS_PER_S);
  spec.it_interval.tv_nsec = static_cast<long>(interval_ns % NS_PER_S);
  timerfd_settime(dev.timer.fd, 0, &spec, nullptr);
}

// A one-shot that has already fired: the descriptor reads as ready until drained.
void make_ready(Fakedev& dev) { arm_timer(dev, 1, 0); }

void drain_timer(Fakedev& dev) {
  std::uint64_t expirations = 0;
  while (read(dev.timer.fd, &expirations, sizeof expirations) > 0) {
  }
}

// Frames the device has consumed in this run, not yet clamped to what was written.
std::uint64_t position(const Fakedev& dev) {
  if (!dev.running) return 0;
  if (dev.cfg.pace == Pace::fast) return dev.written;
  const auto elapsed = static_cast<unsigned __int128>(now_ns() - dev.start_ns);
  return static_cast<std::uint64_t>(elapsed * dev.rate / NS_PER_S);
}

void log_play(Fakedev& dev, std::uint64_t file_index, std::uint64_t at_ns) {
  if (dev.playlog) {
    std::fprintf(dev.playlog.get(), "%llu %llu\n", static_cast<unsigned long long>(file_index),
                 static_cast<unsigned long long>(at_ns));
  }
}

std::uint64_t play_time(const Fakedev& dev, std::uint64_t run_index) {
  const auto offset = static_cast<unsigned __int128>(run_index) * NS_PER_S / dev.rate;
  return dev.start_ns + static_cast<std::uint64_t>(offset);
}

void end_run(Fakedev& dev) {
  dev.played_before += dev.played;
  dev.played = 0;
  dev.written = 0;
  dev.running = false;
  dev.unstarted.clear();
}

// After this the device is gone for good; a sleeping writer wakes to find out.
void vanish(Fakedev& dev) {
  dev.vanished = true;
  snd_pcm_ioplug_set_state(&dev.io, SND_PCM_STATE_DISCONNECTED);
  make_ready(dev);
}

// Brings the run up to the clock: 0, or the error the stream has now.
int advance(Fakedev& dev) {
  if (dev.vanished) return -ENODEV;
  const std::uint64_t pos = position(dev);
  dev.played = std::min(pos, dev.written);
  if (dev.cfg.vanish_after_frames &&
      dev.played_before + dev.played >= *dev.cfg.vanish_after_frames) {
    vanish(dev);
    return -ENODEV;
  }
  if (dev.io.state == SND_PCM_STATE_XRUN) return -EPIPE;
  if (dev.io.state == SND_PCM_STATE_RUNNING && dev.cfg.pace == Pace::realtime &&
      pos >= dev.written) {
    return -EPIPE;
  }
  return 0;
}

int fakedev_start(snd_pcm_ioplug_t* io) {
  Fakedev& dev = dev_of(io);
  if (dev.vanished) return -ENODEV;
  dev.running = true;
  dev.start_ns = now_ns();
  if (dev.cfg.pace == Pace::realtime) {
    arm_timer(dev, 1, dev.period_ns);
  } else {
    make_ready(dev);
  }
  for (const auto& [file_index, run_index] : dev.unstarted) {
    log_play(dev, file_index, play_time(dev, run_index));
  }
  dev.unstarted.clear();
  return 0;
}

// Frames written but not yet played when the run ends were never heard.
void discard_unplayed(Fakedev& dev) {
  if (dev.vanished) return;
  const std::uint64_t played = std::min(position(dev), dev.written);
  const std::uint64_t unplayed = dev.written - played;
  if (unplayed == 0) return;
  dev.file_frames -= unplayed;
  if (dev.out.fd >= 0) {
    const auto bytes = static_cast<off_t>(dev.file_frames * dev.frame_bytes);
    if (ftruncate(dev.out.fd, bytes) == 0) lseek(dev.out.fd, bytes, SEEK_SET);
  }
}

int fakedev_stop(snd_pcm_ioplug_t* io) {
  Fakedev& dev = dev_of(io);
  discard_unplayed(dev);
  end_run(dev);
  // Wakes a writer that sleeps in another thread, so it sees the new state.
  make_ready(dev);
  return 0;
}

snd_pcm_sframes_t fakedev_pointer(snd_pcm_ioplug_t* io) {
  Fakedev& dev = dev_of(io);
  // ioplug turns every pointer error into an underrun. A vanished device
  // stands still in the disconnected state instead, which writei, delay
  // and prepare then report as -ENODEV.
  if (advance(dev) == -EPIPE) return -EPIPE;
  return static_cast<snd_pcm_sframes_t>(dev.boundary ? dev.played % dev.boundary : dev.played);
}

int fakedev_delay(snd_pcm_ioplug_t* io, snd_pcm_sframes_t* delay) {
  Fakedev& dev = dev_of(io);
  const int err = advance(dev);
  if (err == -EPIPE) snd_pcm_ioplug_set_state(io, SND_PCM_STATE_XRUN);
  if (err < 0) return err;
  *delay = static_cast<snd_pcm_sframes_t>(dev.written - dev.played);
  return 0;
}

snd_pcm_sframes_t fakedev_transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                   snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
  Fakedev& dev = dev_of(io);
  if (dev.vanished) return -ENODEV;
  if (dev.cfg.jam_after_frames && dev.transferred >= *dev.cfg.jam_after_frames) {
    snd_pcm_ioplug_set_state(io, SND_PCM_STATE_XRUN);
    return -EPIPE;
  }
  if (dev.out.fd >= 0) {
    const char* data = static_cast<const char*>(areas[0].addr) +
                       (areas[0].first + offset * areas[0].step) / 8;
    std::size_t left = size * dev.frame_bytes;
    while (left > 0) {
      const ssize_t n = write(dev.out.fd, data, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        return -EIO;
      }
      data += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  if (!dev.running) {
    dev.unstarted.emplace_back(dev.file_frames, dev.written);
  } else if (dev.cfg.pace == Pace::fast) {
    log_play(dev, dev.file_frames, now_ns());
  } else {
    log_play(dev, dev.file_frames, play_time(dev, dev.written));
  }
  dev.written += size;
  dev.file_frames += size;
  dev.transferred += size;
  return static_cast<snd_pcm_sframes_t>(size);
}

int fakedev_poll_revents(snd_pcm_ioplug_t* io, struct pollfd*, unsigned int,
                         unsigned short* revents) {
  Fakedev& dev = dev_of(io);
  bool ready = false;
  switch (io->state) {
    case SND_PCM_STATE_PREPARED:
      ready = dev.buffer_size - dev.written >= dev.avail_min;
      break;
    case SND_PCM_STATE_RUNNING:
    case SND_PCM_STATE_DRAINING: {
      const int err = advance(dev);
      if (err == -ENODEV) {
        *revents = POLLOUT | POLLERR;
        return 0;
      }
      // An underrun or the end of a drain is news the caller must act on.
      ready = err == -EPIPE || dev.played == dev.written ||
              dev.buffer_size - (dev.written - dev.played) >= dev.avail_min;
      break;
    }
    case SND_PCM_STATE_XRUN:
    case SND_PCM_STATE_DISCONNECTED:
      *revents = POLLOUT | POLLERR;
      return 0;
    default:
      // Stopped under a sleeping writer: it wakes and finds the stream stopped.
      *revents = POLLOUT;
      return 0;
  }
  // Level-triggered like a real device: a ready descriptor stays ready, and
  // one that is not ready sleeps until the next tick.
  if (ready) {
    *revents = POLLOUT;
  } else {
    *revents = 0;
    drain_timer(dev);
  }
  return 0;
}

int fakedev_hw_params(snd_pcm_ioplug_t* io, snd_pcm_hw_params_t*) {
  Fakedev& dev = dev_of(io);
  dev.rate = io->rate;
  dev.frame_bytes = static_cast<std::size_t>(snd_pcm_format_physical_width(io->format)) *
                    io->channels / 8;
  dev.buffer_size = io->buffer_size;
  dev.period_size = io->period_size;
  dev.avail_min = io->period_size;
  // Rounded up so that each tick finds at least a whole period played.
  dev.period_ns = (static_cast<std::uint64_t>(io->period_size) * NS_PER_S + io->rate - 1) / io->rate;
  snd_pcm_uframes_t boundary = io->buffer_size;
  while (boundary * 2 <= LONG_MAX - io->buffer_size) boundary *= 2;
  dev.boundary = boundary;
  return 0;
}

int fakedev_sw_params(snd_pcm_ioplug_t* io, snd_pcm_sw_params_t* params) {
  Fakedev& dev = dev_of(io);
  snd_pcm_uframes_t value = 0;
  if (snd_pcm_sw_params_get_avail_min(params, &value) == 0) dev.avail_min = std::max<snd_pcm_uframes_t>(value, 1);
  if (snd_pcm_sw_params_get_boundary(params, &value) == 0 && value > 0) dev.boundary = value;
  return 0;
}

int fakedev_prepare(snd_pcm_ioplug_t* io) {
  Fakedev& dev = dev_of(io);
  if (dev.vanished) return -ENODEV;
  if (dev.cfg.prepare_error && dev.transferred > 0) return -dev.cfg.prepare_error;
  discard_unplayed(dev);
  end_run(dev);
  make_ready(dev);
  return 0;
}

int fakedev_close(snd_pcm_ioplug_t* io) {
  delete static_cast<Fakedev*>(io->private_data);
  return 0;
}

const snd_pcm_ioplug_callback_t CALLBACKS = [] {
  snd_pcm_ioplug_callback_t c{};
  c.start = fakedev_start;
  c.stop = fakedev_stop;
  c.pointer = fakedev_pointer;
  c.transfer = fakedev_transfer;
  c.close = fakedev_close;
  c.hw_params = fakedev_hw_params;
  c.sw_params = fakedev_sw_params;
  c.prepare = fakedev_prepare;
  c.poll_revents = fakedev_poll_revents;
  c.delay = fakedev_delay;
  return c;
}();

int read_unsigned(snd_config_t* n, const char* key, std::uint64_t max, std::uint64_t& out) {
  long long value = 0;
  if (snd_config_get_integer64(n, &value) < 0) {
    long v = 0;
    if (snd_config_get_integer(n, &v) < 0) {
      SNDERR("fakedev: %s must be an integer", key);
      return -EINVAL;
    }
    value = v;
  }
  if (value < 0 || static_cast<unsigned long long>(value) > max) {
    SNDERR("fakedev: %s is out of range", key);
    return -EINVAL;
  }
  out = static_cast<std::uint64_t>(value);
  return 0;
}

int read_uint(snd_config_t* n, const char* key, unsigned& out) {
  std::uint64_t v = 0;
  if (int err = read_unsigned(n, key, UINT_MAX, v); err < 0) return err;
  out = static_cast<unsigned>(v);
  return 0;
}

int read_string(snd_config_t* n, const char* key, std::string& out) {
  const char* s = nullptr;
  if (snd_config_get_string(n, &s) < 0) {
    SNDERR("fakedev: %s must be a string", key);
    return -EINVAL;
  }
  out = s;
  return 0;
}

// Lists are compounds ([ a b ]); a single value stands for a list of one.
template <class Read>
int read_list(snd_config_t* n, Read read_one) {
  if (snd_config_get_type(n) != SND_CONFIG_TYPE_COMPOUND) return read_one(n);
  snd_config_iterator_t i, next;
  snd_config_for_each(i, next, n) {
    if (int err = read_one(snd_config_iterator_entry(i)); err < 0) return err;
  }
  return 0;
}

// The configuration that loads the device, with every key the parser
// knows, its default and its meaning; an unknown key fails the open.
//   pcm_type.fakedev { lib "/abs/libasound_module_pcm_fakedev.so" }
//   pcm.!default {
//     type fakedev
//     channels_min 1  channels_max 2         # defaults
//     rates [ 48000 ]                        # or rate_min N / rate_max N
//     formats [ "FLOAT_LE" ]                 # snd_pcm_format_value names
//     period_min 32  period_max 16384        # frames
//     periods_min 2  periods_max 64
//     file "/abs/out.raw"                    # raw interleaved frames, truncated at open
//     playlog "/abs/play.log"                # "<frame index> <monotonic ns of its play>";
//                                            # a line supersedes those at or after its index
//     pace "realtime"                        # or "fast": consumed at once, never underruns
//     open_error 16                          # open fails with -16
//     prepare_error 5                        # once a frame was taken, every
//                                            # prepare fails with -5
//     vanish_after_frames 48000              # then -ENODEV for good
//     jam_after_frames 48000                 # then every write underruns at once,
//                                            # and a prepare does not help
//   }
int parse(snd_config_t* conf, Settings& s) {
  snd_config_iterator_t i, next;
  snd_config_for_each(i, next, conf) {
    snd_config_t* n = snd_config_iterator_entry(i);
    const char* id = nullptr;
    if (snd_config_get_id(n, &id) < 0) continue;
    const std::string_view key = id;
    int err = 0;
    if (key == "comment" || key == "type" || key == "hint") {
      continue;
    } else if (key == "channels_min") {
      err = read_uint(n, id, s.channels_min);
    } else if (key == "channels_max") {
      err = read_uint(n, id, s.channels_max);
    } else if (key == "rates") {
      s.rates.clear();
      err = read_list(n, [&](snd_config_t* e) {
        unsigned rate = 0;
        const int e_err = read_uint(e, id, rate);
        if (e_err == 0) s.rates.push_back(rate);
        return e_err;
      });
    } else if (key == "rate_min" || key == "rate_max") {
      unsigned rate = 0;
      err = read_uint(n, id, rate);
      (key == "rate_min" ? s.rate_min : s.rate_max) = rate;
    } else if (key == "formats") {
      s.formats.clear();
      err = read_list(n, [&](snd_config_t* e) {
        std::string name;
        if (int e_err = read_string(e, id, name); e_err < 0) return e_err;
        const snd_pcm_format_t format = snd_pcm_format_value(name.c_str());
        if (format == SND_PCM_FORMAT_UNKNOWN) {
          SNDERR("fakedev: unknown format %s", name.c_str());
          return -EINVAL;
        }
        s.formats.push_back(static_cast<unsigned>(format));
        return 0;
      });
    } else if (key == "period_min") {
      err = read_uint(n, id, s.period_min);
    } else if (key == "period_max") {
      err = read_uint(n, id, s.period_max);
    } else if (key == "periods_min") {
      err = read_uint(n, id, s.periods_min);
    } else if (key == "periods_max") {
      err = read_uint(n, id, s.periods_max);
    } else if (key == "file") {
      err = read_string(n, id, s.file);
    } else if (key == "playlog") {
      err = read_string(n, id, s.playlog);
    } else if (key == "pace") {
      std::string pace;
      err = read_string(n, id, pace);
      if (err == 0 && pace == "realtime") {
        s.pace = Pace::realtime;
      } else if (err == 0 && pace == "fast") {
        s.pace = Pace::fast;
      } else if (err == 0) {
        SNDERR("fakedev: pace must be \"realtime\" or \"fast\"");
        err = -EINVAL;
      }
    } else if (key == "open_error") {
      unsigned code = 0;
      err = read_uint(n, id, code);
      s.open_error = static_cast<int>(code);
    } else if (key == "prepare_error") {
      unsigned code = 0;
      err = read_uint(n, id, code);
      s.prepare_error = static_cast<int>(code);
    } else if (key == "vanish_after_frames") {
      std::uint64_t frames = 0;
      err = read_unsigned(n, id, UINT64_MAX, frames);
      s.vanish_after_frames = frames;
    } else if (key == "jam_after_frames") {
      std::uint64_t frames = 0;
      err = read_unsigned(n, id, UINT64_MAX, frames);
      s.jam_after_frames = frames;
    } else {
      SNDERR("fakedev: unknown field %s", id);
      err = -EINVAL;
    }
    if (err < 0) return err;
  }
  const bool range = s.rate_min || s.rate_max;
  if (range) s.rates.clear();
  if (s.channels_min < 1 || s.channels_min > s.channels_max || s.formats.empty() ||
      (!range && s.rates.empty()) || (range && s.rate_min.value_or(1) > s.rate_max.value_or(UINT_MAX)) ||
      s.period_min < 1 || s.period_min > s.period_max || s.periods_min < 1 ||
      s.periods_min > s.periods_max) {
    SNDERR("fakedev: contradictory limits");
    return -EINVAL;
  }
  return 0;
}

int set_limits(Fakedev& dev) {
  const Settings& s = dev.cfg;
  const unsigned access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
  unsigned min_width = UINT_MAX;
  unsigned max_width = 0;
  for (unsigned f : s.formats) {
    const auto width = static_cast<unsigned>(snd_pcm_format_physical_width(static_cast<snd_pcm_format_t>(f)));
    min_width = std::min(min_width, width);
    max_width = std::max(max_width, width);
  }
  // ioplug limits periods in bytes; with several formats or channel counts
  // the frame limits are only as exact as the smallest and largest frames.
  const std::uint64_t min_frame = std::max(1u, min_width * s.channels_min / 8);
  const std::uint64_t max_frame = std::max(1u, max_width * s.channels_max / 8);
  auto bytes = [](std::uint64_t v) { return static_cast<unsigned>(std::min<std::uint64_t>(v, UINT_MAX)); };
  int err = snd_pcm_ioplug_set_param_list(&dev.io, SND_PCM_IOPLUG_HW_ACCESS, 1, access);
  if (err >= 0) {
    err = snd_pcm_ioplug_set_param_list(&dev.io, SND_PCM_IOPLUG_HW_FORMAT,
                                        static_cast<unsigned>(s.formats.size()), s.formats.data());
  }
  if (err >= 0) {
    err = snd_pcm_ioplug_set_param_minmax(&dev.io, SND_PCM_IOPLUG_HW_CHANNELS, s.channels_min,
                                          s.channels_max);
  }
  if (err >= 0) {
    err = s.rates.empty()
              ? snd_pcm_ioplug_set_param_minmax(&dev.io, SND_PCM_IOPLUG_HW_RATE,
                                                s.rate_min.value_or(1), s.rate_max.value_or(768000))
              : snd_pcm_ioplug_set_param_list(&dev.io, SND_PCM_IOPLUG_HW_RATE,
                                              static_cast<unsigned>(s.rates.size()), s.rates.data());
  }
  if (err >= 0) {
    err = snd_pcm_ioplug_set_param_minmax(&dev.io, SND_PCM_IOPLUG_HW_PERIOD_BYTES,
                                          bytes(s.period_min * min_frame),
                                          bytes(s.period_max * max_frame));
  }
  if (err >= 0) {
    err = snd_pcm_ioplug_set_param_minmax(&dev.io, SND_PCM_IOPLUG_HW_PERIODS, s.periods_min,
                                          s.periods_max);
  }
  if (err >= 0) {
    err = snd_pcm_ioplug_set_param_minmax(
        &dev.io, SND_PCM_IOPLUG_HW_BUFFER_BYTES,
        bytes(std::uint64_t{s.period_min} * s.periods_min * min_frame),
        bytes(std::uint64_t{s.period_max} * s.periods_max * max_frame));
  }
  return err;
}

int open_outputs(Fakedev& dev) {
  dev.timer.reset(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  if (dev.timer.fd < 0) return -errno;
  if (!dev.cfg.file.empty()) {
    dev.out.reset(open(dev.cfg.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (dev.out.fd < 0) {
      const int err = -errno;
      SNDERR("fakedev: cannot open %s", dev.cfg.file.c_str());
      return err;
    }
  }
  if (!dev.cfg.playlog.empty()) {
    dev.playlog.reset(std::fopen(dev.cfg.playlog.c_str(), "we"));
    if (!dev.playlog) {
      const int err = -errno;
      SNDERR("fakedev: cannot open %s", dev.cfg.playlog.c_str());
      return err;
    }
    // Line by line, so a reader sees each transfer while the stream runs.
    std::setvbuf(dev.playlog.get(), nullptr, _IOLBF, 0);
  }
  return 0;
}

}  // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(fakedev) {
  (void)root;
  if (stream != SND_PCM_STREAM_PLAYBACK) {
    SNDERR("fakedev: playback only");
    return -EINVAL;
  }
  auto dev = std::make_unique<Fakedev>();
  if (int err = parse(conf, dev->cfg); err < 0) return err;
  if (dev->cfg.open_error) return -dev->cfg.open_error;
  if (int err = open_outputs(*dev); err < 0) return err;

  dev->io.version = SND_PCM_IOPLUG_VERSION;
  dev->io.name = "Fake playback device";
  dev->io.flags = SND_PCM_IOPLUG_FLAG_MONOTONIC | SND_PCM_IOPLUG_FLAG_BOUNDARY_WA;
  dev->io.poll_fd = dev->timer.fd;
  dev->io.poll_events = POLLIN;
  dev->io.mmap_rw = 0;
  dev->io.callback = &CALLBACKS;
  dev->io.private_data = dev.get();
  make_ready(*dev);

  if (int err = snd_pcm_ioplug_create(&dev->io, name, stream, mode); err < 0) return err;
  // From here the PCM owns the device and frees it in fakedev_close.
  Fakedev* owned = dev.release();
  if (int err = set_limits(*owned); err < 0) {
    snd_pcm_ioplug_delete(&owned->io);
    return err;
  }
  *pcmp = owned->io.pcm;
  return 0;
}

SND_PCM_PLUGIN_SYMBOL(fakedev)

}  // extern "C"
