// Each slider kind's values, written once: the layout builds the sliders
// from them, the scroll stepping steps by them, the spoken scale reads them
// out, and the level guard reads them back from the slider's adjustment.
// Also the texts that show an attenuation, made here alone.
#pragma once

#include <cstdint>

#include "tone/tone_state.h"
#include "util/fixed_text.h"
#include "util/numeric.h"

namespace tonmira::ui {

enum class SliderKind {
  attenuation,  // a column's level, in whole dB below full scale
  time_window,  // the span the waveform view shows, in seconds
};

struct SliderValues {
  double lowest = 0.0, highest = 0.0;
  double step = 0.0;   // one arrow key or wheel notch
  double page = 0.0;   // one Page key
  double start = 0.0;  // before the user moves it
  int digits = 0;      // decimals the scale rounds to, draws and reads out
};

// No single input makes a column louder by more than this: the attenuation
// slider's page, which the level guard cuts every louder move to.
inline constexpr double LOUDEST_STEP_DB = 10.0;

inline constexpr SliderValues ATTENUATION_SLIDER{0.0, 120.0, 1.0, LOUDEST_STEP_DB, 40.0, 0};
inline constexpr SliderValues TIME_WINDOW_SLIDER{0.001, 1.0, 0.001, 0.01, tone::TIME_WINDOW_START,
                                                 3};

constexpr const SliderValues& slider_values(SliderKind kind) {
  return kind == SliderKind::attenuation ? ATTENUATION_SLIDER : TIME_WINDOW_SLIDER;
}

// The whole dB an attenuation slider's value stands for: halves round away
// from zero.
inline std::int32_t whole_db(double slider_value) {
  return round_saturating<std::int32_t>(slider_value);
}

// "-{db} dB", as the labels, the title and the spoken value write a level.
using LevelText = FixedText<16>;
LevelText level_text(std::int32_t db);

// "{hz}\n-{db} dB": a column's label.
using ColumnLabelText = FixedText<12 + LevelText::capacity>;
ColumnLabelText column_label_text(std::int32_t hz, std::int32_t db);

}  // namespace tonmira::ui
