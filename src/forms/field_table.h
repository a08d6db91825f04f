// The field definitions of the eighteen screens: colours, position, type,
// picture, length and flags of every entry field, in screen order.
#pragma once

#include <span>
#include <string>

namespace inv::forms {

struct FieldDef {
  int foreground = 0;
  int background = 0;
  int row = 0;
  int column = 0;
  char type = 'S';  // 'S' or 'M' text, 'I', 'G', 'R' or 'B' number, 'D' date
  std::string picture;
  int length = 0;
  std::string codes;       // "@H" hidden, "@E" day-first date
  bool display_only = false;
  int display_only_2 = 0;  // any value other than 0 also makes the field display only
  bool required = false;
};

// The definitions of one screen's fields, field 1 first.
std::span<const FieldDef> screen_fields(int screen);
// All 97 definitions in order.
std::span<const FieldDef> all_field_definitions();

inline bool is_number_type(char type) { return type == 'I' || type == 'G' || type == 'R' || type == 'B'; }

}  // namespace inv::forms
