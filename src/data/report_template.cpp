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

// Below this (a value's size times ten to the power of its decimals), and
// away from the half between two last digits, rounding the binary value
// gives the digits that rounding its 15 significant digits gives: any half
// that lies between the two has at most 11 significant digits, so the
// 15-digit value could only round otherwise by landing on it, within 1e-5
// of the half here. Such figures, the most by far, are rounded by
// std::to_chars in fixed form, which is quicker than the long way.
constexpr double kQuickLimit = 1e10;
constexpr double kNearHalf = 1e-5;
constexpr int kQuickDecimals = 4;
constexpr double kPowersOfTen[kQuickDecimals + 1] = {1, 10, 100, 1000, 10000};

struct NumberShape {
  std::size_t width;
  int decimals;
  bool commas;
  bool point;
};

// A line built in a buffer of its own and handed to its string at the end,
// so that each piece costs a copy and no more. A piece that does not fit
// (a figure of hundreds of digits) is written straight into the string.
class LineBuilder {
 public:
  explicit LineBuilder(std::string& out) : out_(out) {}
  ~LineBuilder() { out_.append(buffer_.data(), used_); }
  LineBuilder(const LineBuilder&) = delete;
  LineBuilder& operator=(const LineBuilder&) = delete;

  // Room for `count` characters, to be written at once.
  char* room(std::size_t count) {
    if (used_ + count > buffer_.size()) {
      out_.append(buffer_.data(), used_);
      used_ = 0;
      if (count > buffer_.size()) {
        const std::size_t at = out_.size();
        out_.resize(at + count);
        return out_.data() + at;
      }
    }
    char* at = buffer_.data() + used_;
    used_ += count;
    return at;
  }
  void append(std::string_view text) { std::copy(text.begin(), text.end(), room(text.size())); }
  void blanks(std::size_t count) { std::fill_n(room(count), count, ' '); }

 private:
  std::string& out_;
  std::array<char, 256> buffer_;
  std::size_t used_ = 0;
};

// Writes a figure as a field of the shape shows it. digit(k) gives its k-th
// digit: the integer digits (none when its integer part is zero), then the
// decimals.
template <class Digit>
void lay_out(LineBuilder& line, bool negative, int int_digits, int decimals, const NumberShape& shape, Digit digit) {
  const int int_commas = shape.commas && int_digits > 3 ? (int_digits - 1) / 3 : 0;
  const std::size_t fraction = shape.point ? static_cast<std::size_t>(decimals) + 1 : 0;
  const std::size_t body = (negative ? 1u : 0u) + static_cast<std::size_t>(int_digits + int_commas) + fraction;
  // A zero integer part shows as "0" before the point when there is room
  // (and in a value printed in full); without a point the "0" is the number.
  const bool zero = int_digits == 0 && (!shape.point || body + 1 <= shape.width || body > shape.width);
  const std::size_t length = body + (zero ? 1 : 0);
  const bool too_wide = length > shape.width;
  char* p = line.room(too_wide ? length + 1 : shape.width);
  if (too_wide) {
    *p++ = '%';
  } else {
    p = std::fill_n(p, shape.width - length, ' ');
  }
  if (negative) *p++ = '-';
  if (zero) *p++ = '0';
  // A comma goes before each group of three digits but the first group.
  int next_comma = int_commas > 0 ? int_digits - 3 * int_commas : -1;
  for (int i = 0; i < int_digits; ++i) {
    if (i == next_comma) {
      *p++ = ',';
      next_comma += 3;
    }
    *p++ = digit(i);
  }
  if (shape.point) {
    *p++ = '.';
    for (int i = 0; i < decimals; ++i) *p++ = digit(int_digits + i);
  }
}

// The quick way, for the figures it can take (see kQuickLimit); false for
// the others.
bool append_quickly(LineBuilder& line, double value, int decimals, const NumberShape& shape) {
  if (decimals > kQuickDecimals) return false;
  const double scaled = std::fabs(value) * kPowersOfTen[decimals];
  if (!(scaled < kQuickLimit)) return false;
  // Below the limit the whole part fits an integer exactly.
  const double fraction = scaled - static_cast<double>(static_cast<std::int64_t>(scaled));
  if (std::fabs(fraction - 0.5) < kNearHalf) return false;
  std::array<char, 32> text;
  const char* end =
      std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals).ptr;
  const char* p = text.data();
  bool negative = *p == '-';
  if (negative) ++p;
  // The digits without the point; the lone "0" of a zero integer part is
  // left out.
  std::array<char, 32> digits;
  int count = 0;
  int int_digits = -1;
  if (*p == '0') {
    int_digits = 0;
    ++p;
  }
  char any = 0;
  for (; p != end; ++p) {
    if (*p == '.') {
      if (int_digits < 0) int_digits = count;
      continue;
    }
    any |= static_cast<char>(*p - '0');
    digits[static_cast<std::size_t>(count++)] = *p;
  }
  if (int_digits < 0) int_digits = count;
  // A figure that rounds to zero has no sign.
  if (any == 0) negative = false;
  lay_out(line, negative, int_digits, decimals, shape, [&](int k) { return digits[static_cast<std::size_t>(k)]; });
  return true;
}

// Writes the value as a number field of the shape prints it.
void append_number(LineBuilder& line, double value, const NumberShape& shape) {
  if (!std::isfinite(value)) {
    // No shape can show these; mark them like a value too wide for its field.
    line.append(std::isnan(value) ? "%nan" : (value < 0 ? "%-inf" : "%inf"));
    return;
  }
  const int decimals = shape.point ? shape.decimals : 0;
  if (append_quickly(line, value, decimals, shape)) return;
  const Rounded r = round_to(value, decimals);
  const int offset = r.point > 0 ? 0 : r.point;
  lay_out(line, r.negative, r.point > 0 ? r.point : 0, decimals, shape, [&](int k) { return r.digit(k + offset); });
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
  append_to(out, values);
}

void Template::append_to(std::string& out, std::initializer_list<TemplateValue> values) const {
  LineBuilder line(out);
  const std::string_view text = text_;
  std::size_t at = 0;  // the template text printed so far
  const TemplateValue* value = values.begin();
  for (const Field& field : fields_) {
    // Text between two fields belongs to the later one: the line ends after
    // the last field that has a value.
    if (value == values.end()) {
      if (value == values.begin()) line.append(text.substr(0, field.start));
      return;
    }
    line.append(text.substr(at, field.start - at));
    if (field.is_number) {
      const double* number = std::get_if<double>(value);
      if (number == nullptr) throw std::invalid_argument("report template: text given to a number field");
      append_number(line, *number, {field.width, field.decimals, field.commas, field.point});
    } else {
      const std::string_view* given = std::get_if<std::string_view>(value);
      if (given == nullptr) throw std::invalid_argument("report template: number given to a text field");
      const std::string_view shown = given->substr(0, field.width);
      line.append(shown);
      line.blanks(field.width - shown.size());
    }
    at = field.start + field.width;
    ++value;
  }
  line.append(text.substr(at));
}

std::string format_number(double value, std::size_t width, int decimals, bool commas, bool point) {
  if (decimals < 0 || (!point && decimals > 0)) throw std::invalid_argument("format_number: decimals without a point");
  std::string out;
  {
    LineBuilder line(out);
    append_number(line, value, {width, decimals, commas, point});
  }
  return out;
}

}  // namespace inv::data
