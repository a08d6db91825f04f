// The rules a field's input must keep: the check of one typed character
// against its picture character, and the calendar check of a date value.
// Pure functions; the engine shows their messages on row 25.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace inv::forms {

struct CharacterVerdict {
  bool accepted = false;
  char character = 0;        // the character to put (a capital for "!", "L", "Y")
  std::string_view message;  // why it was refused
};

// The check of a typed character at a picture character of a field of the
// given type. A picture character that is no input character is a program
// bug: std::nullopt.
std::optional<CharacterVerdict> check_typed_character(char typed, char picture_character, char field_type);

// The empty date value of a date field.
inline constexpr std::string_view kEmptyDate = "  /  /  ";
// The message for a date value (MM/DD/YY, or DD/MM/YY when day_first) that
// is no calendar date; empty when it is one. The year is 1900 + YY.
std::string_view check_date(std::string_view value, bool day_first);

inline constexpr std::string_view kRequiredMessage = " Input of value to this field is required ";

}  // namespace inv::forms
