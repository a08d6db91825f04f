// The text forms of field values: the picture characters, the shape a
// value takes in its field, and the column a message is centred at. Pure
// functions of their arguments (number_to_text and numeric_value are in
// engine.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace inv::forms {

// True for the picture characters at which the operator types; every other
// picture character is a literal shown in the field.
bool is_input_character(char picture_character);

// A text value cut or filled with blanks to the length, with the picture's
// literals in place.
std::string format_text(std::string_view value, std::string_view picture, int length);

// A number value right-aligned in its picture with the picture's decimals
// (further decimals dropped). A number too wide for the integer positions is
// shown with the decimals that still fit; one too wide for the whole field
// shows the overflow mark.
std::string format_number(std::string_view value, std::string_view picture, int length);
inline constexpr char kOverflowMark = '*';
// True when the value is nothing but the overflow mark.
bool is_overflow_mark(std::string_view value);

// Nearest integer, halves to the even neighbour, held to the 16-bit range.
std::int16_t round_to_int16(double value);

// The column at which row 25 centres a message of this many characters.
int message_column(std::size_t length);

}  // namespace inv::forms
