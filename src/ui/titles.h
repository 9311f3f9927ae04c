// The texts of the window's titles, every one of them made here: the
// first, before any tone; the one that names the tone playing; the one for
// an output that stopped.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "util/fixed_text.h"

namespace tonmira::ui {

// "Tonmira — pure-tone audiogram generator by the Tonmira developers |
// Output SR {} Hz": before any tone, and again once a stopped output plays
// again.
std::string first_title(std::uint32_t stream_rate);

// How every title but the first begins.
inline constexpr char TITLE_PREFIX[] = "GTK3_Tonmira - ";

namespace detail {
template <std::size_t N, std::size_t M>
constexpr std::array<char, N + M - 1> joined(const char (&head)[N], const char (&tail)[M]) {
  std::array<char, N + M - 1> out{};
  for (std::size_t i = 0; i + 1 < N; ++i) out[i] = head[i];
  for (std::size_t i = 0; i < M; ++i) out[N - 1 + i] = tail[i];
  return out;
}
inline constexpr auto STOPPED_TEXT = joined(TITLE_PREFIX, "audio output stopped");
}  // namespace detail

// The title names no tone while the output is stopped.
inline constexpr const char* STOPPED_TITLE = detail::STOPPED_TEXT.data();

// "GTK3_Tonmira - {hz} Hz @ -{db} dB | SR {rate} Hz" in a fixed buffer: it
// is made inside the restart's critical section, where nothing may
// allocate or throw.
using ToneTitleText = FixedText<96>;
ToneTitleText tone_title(std::int32_t hz, std::int32_t db, std::uint32_t sample_rate);

// The title for the output stopping (playing false) or playing again.
void show_output_state(GtkWindow* window, bool playing, std::uint32_t stream_rate);

}  // namespace tonmira::ui
