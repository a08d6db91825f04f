// The definition of an entry field of a form: colours, position, type,
// picture, length and flags. The screens' fields are given by the
// application (data/screens.h), each screen's in one table.
#pragma once

#include <string>

namespace inv::forms {

// The list F1 offers in a field to choose its value from, if any. The
// engine opens it through the opener it is handed (FormEngine).
enum class OfferedList { kNone, kItemNumbers, kSupplierNumbers };

struct FieldDef {
  int foreground = 0;
  int background = 0;
  int row = 0;
  int column = 0;
  char type = 'S';  // 'S' or 'M' text, 'I', 'G', 'R' or 'B' number, 'D' date
  std::string picture;
  int length = 0;
  std::string codes;  // "@H" hidden, "@E" day-first date
  bool display_only = false;
  bool required = false;
  OfferedList offers = OfferedList::kNone;
};

inline bool is_number_type(char type) { return type == 'I' || type == 'G' || type == 'R' || type == 'B'; }

}  // namespace inv::forms
