#include "ui/titles.h"

#include <cstdio>

namespace tonmira::ui {

std::string first_title(std::uint32_t stream_rate) {
  return "Tonmira — pure-tone audiogram generator by the Tonmira developers | Output SR " +
         std::to_string(stream_rate) + " Hz";
}

ToneTitle tone_title(std::int32_t hz, std::int32_t db, std::uint32_t sample_rate) {
  ToneTitle title;
  std::snprintf(title.text.data(), title.text.size(), "GTK3_Tonmira - %d Hz @ -%d dB | SR %u Hz",
                static_cast<int>(hz), static_cast<int>(db), static_cast<unsigned>(sample_rate));
  return title;
}

void show_output_state(GtkWindow* window, bool playing, std::uint32_t stream_rate) {
  if (playing)
    gtk_window_set_title(window, first_title(stream_rate).c_str());
  else
    gtk_window_set_title(window, STOPPED_TITLE);
}

}  // namespace tonmira::ui
