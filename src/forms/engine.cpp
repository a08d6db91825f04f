/*
 * Start-up of the engine and the small services its forms share: key classification, screen and
 * field lookup, and cursor control. init_form_engine has to run before the first form, because
 * until then the key table holds no keys and the editor would ignore even Enter. What the methods
 * pass on to each other stays in state_.
 */
#include "forms/engine.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace inv::forms {

namespace keys = platform::keys;

FormEngine::FormEngine(platform::Machine& machine, Bindings& bindings, FieldTable fields)
    : machine_(machine), bindings_(bindings), fields_(fields) {}

void FormEngine::init_form_engine() {
  // 80 x 25 text with no function-key line: the whole screen blank, row 25 free.
  platform::Video& video = machine_.video();
  video.clear(7, 0);
  detect_video_adapter();

  // The order is free, but the copy below has no bounds check: 31 of the 40 slots are used, and a
  // list longer than 40 would write past the array.
  const Key table[] = {keys::kEsc,      keys::kTab,     keys::kBackspace, keys::kHome,      keys::kEnd,
                       keys::kDel,      keys::kIns,     keys::kShiftTab,  keys::kEnter,     keys::kPgDn,
                       keys::kPgUp,     keys::kLeft,    keys::kRight,     keys::kUp,        keys::kDown,
                       keys::kCtrlHome, keys::kCtrlEnd, keys::kCtrlLeft,  keys::kCtrlRight, keys::kCtrlPgUp,
                       keys::kCtrlPgDn, keys::kF1,      keys::kF2,        keys::kF3,        keys::kF4,
                       keys::kF5,       keys::kF6,      keys::kF7,        keys::kF8,        keys::kF9,
                       keys::kF10};
  // Filled before the copy, so that the slots after the last key hold the end mark where
  // is_special_key stops.
  key_table_.fill(kEndOfKeyTable);
  std::copy(std::begin(table), std::end(table), key_table_.begin());

  // The reset would put the segment back to the colour default, and a monochrome adapter would
  // then get the wrong cursor shapes.
  const std::uint16_t segment = state_.video_segment;
  state_ = EngineState{};
  state_.video_segment = segment;
}

bool FormEngine::is_special_key(const Key& key) const {
  for (const Key& slot : key_table_) {
    // Tested before the comparison, so a key equal to the end mark itself is not special.
    if (slot == kEndOfKeyTable) return false;
    if (slot == key) return true;
  }
  return false;
}

std::uint16_t FormEngine::detect_video_adapter() {
  // Video mode 7 is the monochrome text mode.
  state_.video_segment = machine_.video_mode() == 7 ? kMonochromeSegment : kColourSegment;
  return state_.video_segment;
}

void FormEngine::look_up_screen(int screen) {
  // An unknown screen leaves the state of the previous one in place instead of reaching the
  // exception in catalogue.
  if (screen < kFirstScreen || screen > kLastScreen) return;
  const CatalogueEntry& entry = catalogue(screen);
  state_.image_name = entry.name;
  state_.field_count = static_cast<int>(fields_(screen).size());
  state_.border_color = entry.border_color;
  state_.background_color = entry.background_color;
}

const FieldDef& FormEngine::definition(int screen, int field) const {
  const std::span<const FieldDef> definitions = fields_(screen);
  // A screen without definitions has no valid field number, so any request for it throws.
  if (field < 1 || field > static_cast<int>(definitions.size())) {
    throw std::out_of_range("no field " + std::to_string(field) + " on screen " + std::to_string(screen));
  }
  // The reference points into the table behind the span and is valid only as long as that table
  // lives.
  return definitions[static_cast<std::size_t>(field - 1)];
}

void FormEngine::set_cursor_shape() {
  platform::Video& video = machine_.video();
  video.show_cursor(true);
  // The numbers are the first and last scan line of the cursor: a tall block for insert, two lines
  // for overwrite. Monochrome character cells are taller, so their underline sits at 11 to 12
  // instead of 6 to 7.
  if (state_.insert_mode) {
    monochrome() ? video.set_cursor_lines(7, 12) : video.set_cursor_lines(3, 7);
  } else {
    monochrome() ? video.set_cursor_lines(11, 12) : video.set_cursor_lines(6, 7);
  }
}

void FormEngine::place_cursor(int row, int column) {
  machine_.video().locate(row, column);
  machine_.video().show_cursor(true);
}

}  // namespace inv::forms
