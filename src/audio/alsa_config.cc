#include "audio/alsa_config.h"

#include <algorithm>
#include <cmath>

#include "audio/realtime_thread.h"
#include "build_settings.h"

namespace tonmira::audio {

namespace {

// Each buffer the data callback fills holds the requested 256 frames, but
// the device's period is sized by time. Through a PipeWire plugin the
// period becomes the node's latency, and a short one pulls the whole
// desktop graph down to its cycle: at 5.3 ms a host stealing 2 % of the CPU
// dropped whole blocks, at 21.3 ms cycles were still lost under a build, at
// 42.7 ms none were.
constexpr double PERIOD_SECONDS = 2048.0 / 48000.0;
// The device buffer is the cushion against a server that is late. On a
// virtual machine whose host steals CPU under load, a plain client had gaps
// during a build at 37-128 ms and none at 256 ms, and the program's load
// test lost a cycle at 128 ms, never at 256 ms (docs/performance.md). It
// does not delay a new burst: a restart drops what is queued
// (Fill::ReplaceQueued).
constexpr double BUFFER_SECONDS = build::BUFFER_MS / 1000.0;
constexpr snd_pcm_uframes_t MIN_PERIODS = 2;

Status configure_hw(snd_pcm_t* pcm, snd_pcm_hw_params_t* hw, const StreamConfig& config,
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

Status configure_sw(snd_pcm_t* pcm, snd_pcm_uframes_t chunk, snd_pcm_uframes_t period,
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

Status configure(snd_pcm_t* pcm, const StreamConfig& config, snd_pcm_format_t format,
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

}  // namespace

Result<Pcm> open_configured_pcm(const StreamConfig& config, snd_pcm_format_t format,
                                snd_pcm_uframes_t chunk) {
  return on_realtime_thread([&]() -> Result<Pcm> {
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
}

}  // namespace tonmira::audio
