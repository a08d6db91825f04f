/*
 * Checks the operator's input at two moments: each typed character against the picture, and the
 * whole field once it is left or the form is validated. Both work on the current field in the
 * shared state, which must be loaded first. Failures go to show_field_message, and the verdict on
 * a field is read from the shared error flag.
 */
#include <stdexcept>
#include <string>

#include "forms/checks.h"
#include "forms/engine.h"

namespace inv::forms {

std::optional<char> FormEngine::check_character(char typed, int position, int cursor_column) {
  const FieldDef& def = state_.field.def;
  // Positions count from 1; one outside the picture is checked against a blank.
  const char picture_character =
      position >= 1 && position <= static_cast<int>(def.picture.size()) ? def.picture[position - 1] : ' ';
  const std::optional<CharacterVerdict> verdict = check_typed_character(typed, picture_character, def.type);
  if (!verdict) {
    // No definition leads here: the table holds a picture the editor cannot serve.
    platform::Video& video = machine_.video();
    const std::string text = std::string("EDIT PICTURE TYPE ") + picture_character + " NOT FOUND";
    video.write(text);
    video.new_line();
    throw std::logic_error(text);
  }
  if (!verdict->accepted) {
    show_field_message(def.row, cursor_column, verdict->message);
    return std::nullopt;
  }
  return verdict->character;
}

bool FormEngine::check_after_field() {
  const CurrentField& field = state_.field;
  const FieldDef& def = field.def;
  // An empty date is not checked, so an optional date can be left blank.
  if (def.type == 'D' && field.value != kEmptyDate) {
    const std::string_view message = check_date(field.value, def.codes.find("@E") != std::string::npos);
    if (!message.empty()) show_field_message(def.row, def.column, message);
  }
  // Skipped after a date error, so that its message is not replaced.
  if (!state_.error_flag && def.required) {
    bool missing = false;
    if (def.type == 'D') {
      missing = field.value == kEmptyDate;
    } else if (is_number_type(def.type)) {
      // Zero counts as not filled in, just like a blank number.
      missing = numeric_value(field.value) == 0;
    } else if (def.type == 'S' || def.type == 'M') {
      missing = field.value.empty();
    }
    if (missing) show_field_message(def.row, def.column, kRequiredMessage);
  }
  return !state_.error_flag;
}

}  // namespace inv::forms
