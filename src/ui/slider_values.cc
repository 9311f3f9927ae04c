/*
 * Builds a level's text, which the column label reuses as its second line.
 */
#include "ui/slider_values.h"

namespace tonmira::ui {

LevelText level_text(std::int32_t db) {
  LevelText text;
  // The minus is literal: 0 gives "-0 dB".
  text.text("-").integer(db).text(" dB");
  return text;
}

ColumnLabelText column_label_text(std::int32_t hz, std::int32_t db) {
  ColumnLabelText text;
  text.integer(hz).text("\n").text(level_text(db).view());
  return text;
}

}  // namespace tonmira::ui
