#include "audio/alsa_config.h"

#include <algorithm>

#include "audio/realtime_thread.h"

namespace tonmira::audio {

namespace {

// The period and buffer are requested as planned_timing gives them, and
// whatever the device grants instead is what the stream reports.
Status configure_hw(snd_pcm_t* pcm, snd_pcm_hw_params_t* hw, const StreamConfig& config,
                    snd_pcm_format_t format, snd_pcm_uframes_t chunk,
                    snd_pcm_uframes_t& period, snd_pcm_uframes_t& buffer) {
  const StreamTiming planned =
      planned_timing(config.sample_rate, static_cast<std::uint32_t>(chunk));
  int err = snd_pcm_hw_params_any(pcm, hw);
  if (err >= 0) err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
  if (err >= 0) err = snd_pcm_hw_params_set_format(pcm, hw, format);
  if (err >= 0) err = snd_pcm_hw_params_set_channels(pcm, hw, config.channels);
  if (err >= 0) err = snd_pcm_hw_params_set_rate(pcm, hw, config.sample_rate, 0);
  period = planned.period_frames;
  int dir = 0;
  if (err >= 0) err = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir);
  if (err < 0) return alsa_error(err);
  // A device that grants another period gets the fewest whole periods of it
  // that hold the depth, as planned_timing would have given for that period.
  buffer = static_cast<snd_pcm_uframes_t>(whole_periods_holding(
      planned_depth_frames(config.sample_rate), std::max<snd_pcm_uframes_t>(period, 1)));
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
    return opened;
  });
}

}  // namespace tonmira::audio
