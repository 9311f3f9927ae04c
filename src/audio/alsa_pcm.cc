/*
 * Wraps alsa-lib's C calls for the rest of the layer: a new handle goes to its owner as soon as
 * the call succeeds, and a negative return code becomes an Error. One table pairs ALSA's sample
 * formats with the program's; it is walked whole to probe a device and searched by alsa_format_of
 * to open a stream.
 */
#include "audio/alsa_pcm.h"

namespace tonmira::audio {

namespace {

// The order here is also the order in which supported_ranges() lists formats.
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

}  // namespace

// The code is negated so callers can compare it with errno constants: -ENOENT becomes ENOENT.
Error alsa_error(int err) { return Error{snd_strerror(err), -err}; }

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

std::span<const FormatEntry> alsa_formats() { return FORMATS; }

// I64 and U64 have no row, so they end in the fallback.
snd_pcm_format_t alsa_format_of(SampleFormat ours) {
  for (const auto& format : FORMATS) {
    if (format.ours == ours) return format.alsa;
  }
  return SND_PCM_FORMAT_UNKNOWN;
}

}  // namespace tonmira::audio
