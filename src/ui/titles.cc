/*
 * Composes the window's title texts; show_output_state also sets its own on the window, while
 * tone_title leaves that to its caller.
 */
#include "ui/titles.h"

#include "ui/slider_values.h"

namespace tonmira::ui {

std::string first_title(std::uint32_t stream_rate) {
  return "Tonmira — pure-tone audiogram generator by the Tonmira developers | Output SR " +
         std::to_string(stream_rate) + " Hz";
}

ToneTitleText tone_title(std::int32_t hz, std::int32_t db, std::uint32_t sample_rate) {
  ToneTitleText title;
  // level_text writes the minus sign, so db is passed positive: 1000, 40 and 48000 give
  // "GTK3_Tonmira - 1000 Hz @ -40 dB | SR 48000 Hz".
  title.text(TITLE_PREFIX).integer(hz).text(" Hz @ ").text(level_text(db).view());
  title.text(" | SR ").integer(sample_rate).text(" Hz");
  return title;
}

void show_output_state(GtkWindow* window, bool playing, std::uint32_t stream_rate) {
  // Playing again names no tone; the next restart_and_rename does.
  if (playing)
    gtk_window_set_title(window, first_title(stream_rate).c_str());
  else
    gtk_window_set_title(window, STOPPED_TITLE);
}

}  // namespace tonmira::ui
