// Inside the ALSA layer: the playback PCM and ALSA's parameter records as
// owned handles, ALSA's errors as values, and ALSA's names for our sample
// formats.
#pragma once

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

#include "audio/format.h"
#include "util/result.h"

namespace tonmira::audio {

inline constexpr const char* PCM_NAME = "default";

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

// ALSA's text and errno value for `err`, one of its negative return codes.
Error alsa_error(int err);

// ALSA's frame counts in the interface's 32 bits, stuck at the top.
inline std::uint32_t clamp_frames(snd_pcm_uframes_t frames) {
  return static_cast<std::uint32_t>(std::min<snd_pcm_uframes_t>(frames, UINT32_MAX));
}

// Opens PCM_NAME for playback.
Result<Pcm> open_pcm(int mode);
Result<HwParams> alloc_hw_params();

struct FormatEntry {
  snd_pcm_format_t alsa;
  SampleFormat ours;
};

// Native-endian linear formats, in ALSA's enumeration order.
std::span<const FormatEntry> alsa_formats();

// SND_PCM_FORMAT_UNKNOWN for a format ALSA has no name for.
snd_pcm_format_t alsa_format_of(SampleFormat ours);

}  // namespace tonmira::audio
