#include "data/report_template.h"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace inv::data {
namespace {

// Doubles are rounded as they read with 15 significant digits, so that a
// price typed as 1.005 prints 1.01 although its binary value lies below.
constexpr int kSignificantDigits = 15;

// A value rounded to a number of decimals, as decimal digits: the value is
// 0.d1d2...dn times 10 to the power `point` (digits beyond n are zeros).
struct Rounded {
  std::array<char, kSignificantDigits + 1> digits;
  int count = 0;
  int point = 0;
  bool negative = false;

  char digit(int i) const { return i >= 0 && i < count ? digits[i] : '0'; }
};

Rounded round_to(double value, int decimals) {
  Rounded r;
  // Scientific form with 15 significant digits: [-]d.dddddddddddddde[+-]xx.
  std::array<char, 32> text;
  const auto end = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::scientific,
                                 kSignificantDigits - 1)
                       .ptr;
  const char* p = text.data();
  if (*p == '-') {
    r.negative = true;
    ++p;
  }
  // One leading digit as a placeholder for a carry out of the first digit.
  r.digits[0] = '0';
  int n = 1;
  for (; p != end && *p != 'e'; ++p) {
    if (*p != '.') r.digits[n++] = *p;
  }
  int exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
  int point = exponent + 2;  // counted with the placeholder digit

  const int keep = point + decimals;
  if (keep < n) {
    const bool up = keep >= 0 && r.digits[keep] >= '5';
    n = keep < 0 ? 0 : keep;
    if (up) {
      int i = n - 1;
      while (r.digits[i] == '9') r.digits[i--] = '0';
      ++r.digits[i];
    }
  }
  // Drop the placeholder when no carry reached it.
  int first = 0;
  while (first < n && r.digits[first] == '0') ++first;
  if (first == n) {  // rounded to zero: no sign, no digits
    r.negative = false;
    r.count = 0;
    r.point = 0;
    return r;
  }
  for (int i = first; i < n; ++i) r.digits[i - first] = r.digits[i];
  r.count = n - first;
  r.point = point - first;
  return r;
}

struct NumberShape {
  std::size_t width;
  int decimals;
  bool commas;
  bool point;
};

// Appends the value as a number field of the shape prints it.
void append_number(std::string& out, double value, const NumberShape& shape) {
  if (!std::isfinite(value)) {
    // No shape can show these; mark them like a value too wide for its field.
    out += '%';
    out += std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    return;
  }
  const int decimals = shape.point ? shape.decimals : 0;
  const Rounded r = round_to(value, decimals);

  const int int_digits = r.point > 0 ? r.point : 0;
  const int int_commas = shape.commas && int_digits > 3 ? (int_digits - 1) / 3 : 0;
  const std::size_t fraction = shape.point ? static_cast<std::size_t>(decimals) + 1 : 0;
  const std::size_t body = (r.negative ? 1u : 0u) + static_cast<std::size_t>(int_digits + int_commas) + fraction;
  // A zero integer part shows as "0" before the point when there is room
  // (and in a value printed in full); without a point the "0" is the number.
  const bool zero = int_digits == 0 && (!shape.point || body + 1 <= shape.width || body > shape.width);
  const std::size_t length = body + (zero ? 1 : 0);

  if (length <= shape.width) {
    out.append(shape.width - length, ' ');
  } else {
    out += '%';
  }
  if (r.negative) out += '-';
  if (zero) out += '0';
  for (int i = 0; i < int_digits; ++i) {
    if (int_commas > 0 && i > 0 && (int_digits - i) % 3 == 0) out += ',';
    out += r.digit(i);
  }
  if (shape.point) {
    out += '.';
    for (int i = 0; i < decimals; ++i) out += r.digit(r.point + i);
  }
}

}  // namespace

Template::Template(std::string_view text) : text_(text) {
  const std::size_t n = text_.size();
  std::size_t i = 0;
  while (i < n) {
    if (text_[i] == '\\') {
      std::size_t j = i + 1;
      while (j < n && text_[j] == ' ') ++j;
      if (j < n && text_[j] == '\\') {
        fields_.push_back({false, i, j - i + 1, 0, false, false});
        i = j + 1;
        continue;
      }
    } else if (text_[i] == '#') {
      Field field{true, i, 0, 0, false, false};
      std::size_t j = i;
      while (j < n && (text_[j] == '#' || (text_[j] == ',' && j + 1 < n && text_[j + 1] == '#'))) {
        field.commas = field.commas || text_[j] == ',';
        ++j;
      }
      if (j < n && text_[j] == '.') {
        field.point = true;
        ++j;
        while (j < n && text_[j] == '#') {
          ++field.decimals;
          ++j;
        }
      }
      field.width = j - i;
      fields_.push_back(field);
      i = j;
      continue;
    }
    ++i;
  }
}

std::string Template::format(std::initializer_list<TemplateValue> values) const {
  std::string out;
  format_into(out, values);
  return out;
}

void Template::format_into(std::string& out, std::initializer_list<TemplateValue> values) const {
  out.clear();
  std::size_t at = 0;  // the template text printed so far
  const TemplateValue* value = values.begin();
  for (const Field& field : fields_) {
    // Text between two fields belongs to the later one: the line ends after
    // the last field that has a value.
    if (value == values.end()) {
      if (value == values.begin()) out.append(text_, 0, field.start);
      return;
    }
    out.append(text_, at, field.start - at);
    if (field.is_number) {
      const double* number = std::get_if<double>(value);
      if (number == nullptr) throw std::invalid_argument("report template: text given to a number field");
      append_number(out, *number, {field.width, field.decimals, field.commas, field.point});
    } else {
      const std::string_view* text = std::get_if<std::string_view>(value);
      if (text == nullptr) throw std::invalid_argument("report template: number given to a text field");
      const std::string_view shown = text->substr(0, field.width);
      out.append(shown);
      out.append(field.width - shown.size(), ' ');
    }
    at = field.start + field.width;
    ++value;
  }
  out.append(text_, at);
}

std::string format_number(double value, std::size_t width, int decimals, bool commas, bool point) {
  if (decimals < 0 || (!point && decimals > 0)) throw std::invalid_argument("format_number: decimals without a point");
  std::string out;
  append_number(out, value, {width, decimals, commas, point});
  return out;
}

}  // namespace inv::data
