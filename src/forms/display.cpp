/*
 * Puts field values and row 25 messages on the screen. display_formatted reshapes the value and
 * then draws it through display_plain, which the editor also calls by itself after a keystroke so
 * that half-typed text is not reshaped. A message raises error_flag, and the editor clears the row
 * at the next key.
 */
#include <algorithm>
#include <string_view>

#include "forms/engine.h"
#include "forms/formatting.h"

namespace inv::forms {
namespace {

constexpr int kMessageRow = 25;

// Writes text from the cursor up to the end of its row at most: nothing
// wraps into the next row and row 25 never scrolls the screen.
void write_in_row(platform::Video& video, std::string_view text) {
  // With 80 columns, a cursor in column 78 leaves room for 3 characters. The max below matters
  // because a negative room would become a huge size and let the whole text through.
  const int room = platform::kColumns - video.cursor_column() + 1;
  const std::string_view shown = text.substr(0, static_cast<std::size_t>(std::max(room, 0)));
  const int row = video.cursor_row();
  int column = video.cursor_column();
  for (char c : shown) video.put(row, column++, static_cast<std::uint8_t>(c), video.colors());
  video.locate(row, column);
}

}  // namespace

void FormEngine::display_formatted() {
  CurrentField& field = state_.field;
  // The value itself is replaced, not just its picture on the screen, so code that edits by
  // position must pad it to the field length again.
  field.value = is_number_type(field.def.type) ? format_number(field.value, field.def.picture, field.def.length)
                                               : format_text(field.value, field.def.picture, field.def.length);
  display_plain();
}

void FormEngine::display_plain() {
  const CurrentField& field = state_.field;
  // A hidden field has its value reshaped by display_formatted all the same; only the drawing is
  // skipped.
  if (field.hidden) return;
  platform::Video& video = machine_.video();
  video.set_colors(field.def.foreground, field.def.background);
  video.locate(field.def.row, field.def.column);
  video.show_cursor(false);
  const std::string_view value(field.value);
  write_in_row(video, value.substr(0, static_cast<std::size_t>(std::max(field.def.length, 0))));
}

void FormEngine::show_field_message(int row, int column, std::string_view message) {
  state_.error_flag = true;
  machine_.tone(platform::tones::kMessageHz, 1);
  platform::Video& video = machine_.video();
  video.locate(kMessageRow, message_column(message.size()));
  video.show_cursor(false);
  video.set_colors(0, 7);
  write_in_row(video, message);
  place_cursor(row, column);
  // Keys typed ahead would otherwise be read at once, and the first of them would wipe the message
  // before it was seen.
  machine_.discard_waiting_keys();
}

void FormEngine::clear_message_line() {
  platform::Video& video = machine_.video();
  video.set_colors(7, state_.background_color);
  video.locate(kMessageRow, 1);
  video.show_cursor(false);
  // The blank line is 79 characters long, so column 80 of the row is not written.
  write_in_row(video, state_.blank_line);
}

}  // namespace inv::forms
