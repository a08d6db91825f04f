// Report templates. A template is a line of literal characters and fields:
// a text field is two backslashes with blanks between them, as wide as the
// whole run; a number field is a run of "#" with optional commas among the
// integer positions and an optional point and decimal "#"s. Text is
// left-aligned, cut or blank-filled; numbers are rounded (half away from
// zero, as they read with 15 significant digits) to the field's
// decimals and right-aligned, with a comma between groups of three integer
// digits when the field has a comma and a leading minus sign inside the
// field; a number too wide for its field is printed in full after "%".
// Settings files and every report line are written with templates.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace inv::data {

using TemplateValue = std::variant<std::string_view, double>;

class Template {
 public:
  // Parses the template once; format() may then be called any number of times.
  explicit Template(std::string_view text);

  // Fills the fields in order with the values. With fewer values than
  // fields the line ends after the last field that has one (the text before
  // the first field is always printed); values beyond the fields are
  // ignored. A text value given to a number field, or a number to a text
  // field, throws std::invalid_argument. format_into reuses `out`.
  std::string format(std::initializer_list<TemplateValue> values) const;
  void format_into(std::string& out, std::initializer_list<TemplateValue> values) const;
  // Appends the line to what `out` holds.
  void append_to(std::string& out, std::initializer_list<TemplateValue> values) const;

  std::size_t field_count() const { return fields_.size(); }

 private:
  struct Field {
    bool is_number;
    std::size_t start;  // offset in the template
    std::size_t width;
    int decimals;  // numbers: digits after the point
    bool commas;   // numbers: group the integer digits
    bool point;    // numbers: the field has a decimal point
  };
  std::string text_;
  std::vector<Field> fields_;
};

// A number as a number field of the given shape prints it (for tests and for
// callers with a single field): e.g. format_number(-1234.5, 15, 2, true).
std::string format_number(double value, std::size_t width, int decimals, bool commas, bool point = true);

}  // namespace inv::data
