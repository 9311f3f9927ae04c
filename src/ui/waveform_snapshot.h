// What one draw of the waveform view copies out of the shared record, in
// the draw's one critical section, and the values the picture takes from
// it; and the same readings without the samples, for the view's words.
// GTK-free.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tone/tone_state.h"

namespace tonmira::ui {

// What the view's texts and notices are made of: the record's values, read
// under its lock, and the UI thread's output status, read after it.
struct WaveformReadings {
  double gain = 0.0;
  double time_window = 0.0;
  std::int32_t frequency_hz = 0;
  std::uint32_t sample_rate = 0;
  bool has_signal = false;  // some slot of the whole ring above 1e-9f
  bool output_stopped = false;
  tone::OutputStatus output;
};

// What one draw copies out of the shared record. 128 KiB: lives on the
// UI thread's stack for the length of one draw.
struct WaveformSnapshot : WaveformReadings {
  // [0, count): oldest first. A window never holds more samples than the
  // ring.
  std::array<float, tone::RING_SIZE> samples{};
  std::size_t count = 0;
};

// Samples in the displayed window: rate × window rounded half away from
// zero, saturated to unsigned (negative or NaN gives 0), clamped to
// [2, ring_length]. ring_length must be at least 2.
std::size_t window_length(std::uint32_t sample_rate, double time_window,
                          std::size_t ring_length);

// The draw's one critical section: locks the record, copies the window and
// scans the whole ring for activity. No allocation, no drawing. Returns
// false, with `out` untouched, when the record is unusable.
[[nodiscard]] bool take_snapshot(tone::SharedTone& shared, WaveformSnapshot& out);
// The same hold without the window's copy: what the texts need.
[[nodiscard]] bool take_readings(tone::SharedTone& shared, WaveformReadings& out);

// The tone's peak as drawn, and the zoom that scales it to the plot.
double shown_amplitude(const WaveformReadings& snap);
double zoom_for(double amplitude);

// Whether the trace is drawn at all: only while something sounds.
bool shows_trace(const WaveformReadings& snap);

}  // namespace tonmira::ui
