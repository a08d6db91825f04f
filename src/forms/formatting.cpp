/*
 * Converts numbers to text and back and shapes values to their pictures. A bound number passes
 * through number_to_text and then format_number to be shown; numeric_value reads field text back,
 * and round_to_int16 fits the result to an integer item. Odd input yields a defined result instead
 * of an error: a number that is not finite becomes the overflow mark, and text without a number
 * reads as 0.
 */
#include "forms/formatting.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "forms/engine.h"

namespace inv::forms {
namespace {

constexpr int kSignificantDigits = 15;

// |value| in plain decimal notation with 15 significant digits: no
// exponent, no trailing zeros after the point, no point without a fraction.
std::string plain_decimal(double magnitude) {
  if (magnitude == 0) return "0";
  // Ample for the longest result of 21 characters: 15 digits, the point, "e", a sign and three
  // exponent digits. The caller has already turned away values that are not finite.
  char buffer[64];
  // d.dddddddddddddde±x: the digits and where the point goes.
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, kSignificantDigits - 1);
  const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = scientific.find('e');
  std::string digits;
  digits += scientific[0];
  digits += scientific.substr(2, e - 2);
  int exponent = 0;
  std::string_view exponent_text = scientific.substr(e + 1);
  // from_chars accepts a minus sign but not a plus.
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  std::string integer_part, fraction;
  if (exponent >= 0) {
    // 1234.5 has exponent 3, so the first 4 digits form the integer part. Larger exponents run out
    // of digits and are filled with zeros.
    const auto integer_digits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() < integer_digits) digits.append(integer_digits - digits.size(), '0');
    integer_part = digits.substr(0, integer_digits);
    fraction = digits.substr(integer_digits);
  } else {
    integer_part = "0";
    // 0.05 has exponent -2, which puts one zero before its digits.
    fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return fraction.empty() ? integer_part : integer_part + "." + fraction;
}

// Position of the point counted from 1, with 0 for a picture without one.
int picture_point(std::string_view picture) {
  const std::size_t point = picture.find('.');
  return point == std::string_view::npos ? 0 : static_cast<int>(point) + 1;
}

}  // namespace

std::string number_to_text(double value) {
  if (!std::isfinite(value)) return std::string(1, kOverflowMark);
  if (value > 0.999 || value < -0.999) return (value < 0 ? "-" : " ") + plain_decimal(std::fabs(value));
  // Small numbers always show three decimals, the fourth and later dropped.
  const std::string decimal = plain_decimal(std::fabs(value));
  const std::size_t point = decimal.find('.');
  std::string thousandths = point == std::string::npos ? "" : decimal.substr(point + 1, 3);
  thousandths.resize(3, '0');
  // 0.0126 becomes " 0.012" and -0.25 becomes "-0.250"; the leading blank keeps the place of the
  // sign.
  return (value < 0 ? "-0." : " 0.") + thousandths;
}

// Reads the number at the start and ignores what follows: "12.5 kg" gives 12.5. Exponents are not
// understood, so "1e3" gives 1.
double numeric_value(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t start = i;
  auto is_digit = [&](std::size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
  while (is_digit(i)) ++i;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (is_digit(i)) ++i;
  }
  std::string number(text.substr(start, i - start));
  if (number.empty() || number == ".") return 0;
  if (number.front() == '.') number.insert(0, "0");
  double magnitude = 0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), magnitude);
  if (result.ec == std::errc::result_out_of_range) magnitude = std::numeric_limits<double>::infinity();
  // Keeps "-0" from becoming a negative zero.
  if (magnitude == 0) return 0;
  return negative ? -magnitude : magnitude;
}

bool is_input_character(char c) { return std::string_view("Y!LX#9NA").find(c) != std::string_view::npos; }

std::string format_text(std::string_view value, std::string_view picture, int length) {
  std::string shaped(value.substr(0, static_cast<std::size_t>(length)));
  shaped.resize(static_cast<std::size_t>(length), ' ');
  for (std::size_t k = 0; k < shaped.size() && k < picture.size(); ++k) {
    // The literal replaces whatever the value has in that position: "12345" in the picture "99/99"
    // shows as "12/45".
    if (!is_input_character(picture[k])) shaped[k] = picture[k];
  }
  return shaped;
}

bool is_overflow_mark(std::string_view value) {
  return !value.empty() && value.find_first_not_of(kOverflowMark) == std::string_view::npos;
}

std::string format_number(std::string_view value, std::string_view picture, int length) {
  const auto field_length = static_cast<std::size_t>(length);
  const int point_position = picture_point(picture);
  // For the picture "99999.99" and length 8 the point is at 6, leaving 2 decimals and 5 integer
  // positions. This counts on the length matching the picture.
  const int decimals = point_position == 0 ? 0 : length - point_position;
  const int width = point_position == 0 ? length : length - decimals - 1;

  // Only what stands before a blank inside the number counts; a partly
  // overwritten overflow mark counts as blanks.
  std::string text(value);
  text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  // Has to come before the cut below, which would leave nothing of a mark and show it as zero.
  if (is_overflow_mark(text)) return std::string(field_length, kOverflowMark);
  // "12 4" counts as 12 and "1*3" as 1.
  text = text.substr(0, text.find_first_of(std::string{' ', kOverflowMark}));

  std::string shaped;
  if (numeric_value(text) == 0) {
    if (width > 0) shaped = std::string(static_cast<std::size_t>(width - 1), ' ') + "0";
    // Without decimals the point is one character too many; the final resize cuts it off.
    shaped += "." + std::string(static_cast<std::size_t>(decimals), '0');
  } else {
    std::size_t point = text.find('.');
    if (point == std::string::npos) {
      point = text.size();
      text += '.';
    }
    // Begins with the point. The added zeros make sure there are enough digits to cut from, so
    // with two decimals "3.1" gives ".10" and "3.149" gives ".14".
    const std::string fraction = text.substr(point) + std::string(static_cast<std::size_t>(decimals), '0');
    const std::string integer_text = text.substr(0, point);
    const auto integer_width = static_cast<std::size_t>(width);
    if (integer_text.size() <= integer_width) {
      std::string integer_part = std::string(integer_width - integer_text.size(), ' ') + integer_text;
      // Supplies the 0 before the point when none was typed: ".5" shows as 0.50 with two decimals.
      if (numeric_value(integer_part) == 0 && !integer_part.empty()) integer_part.back() = '0';
      shaped = integer_part + (decimals > 0 ? fraction.substr(0, static_cast<std::size_t>(decimals) + 1) : "");
    } else if (integer_text.size() <= field_length) {
      // Too wide for the integer positions: the whole field holds the
      // integer digits and as many decimals as still fit.
      std::string fitted = (integer_text + fraction).substr(0, field_length);
      // For the picture "999.99", 1234.56 fits as "1234.5", while 12345 would end in a bare point
      // and becomes " 12345".
      if (fitted.back() == '.') fitted.pop_back();
      shaped = std::string(field_length - fitted.size(), ' ') + fitted;
    } else {
      shaped = std::string(field_length, kOverflowMark);
    }
  }
  shaped.resize(std::min(shaped.size(), field_length));
  return shaped;
}

std::int16_t round_to_int16(double value) {
  if (std::isnan(value)) return 0;
  double rounded = std::round(value);
  // std::round takes halves away from zero, so an odd result is moved back by one: 2.5 goes to 3
  // and then 2, while 3.5 stays at 4.
  if (std::fabs(value - std::trunc(value)) == 0.5 && std::fmod(rounded, 2.0) != 0) rounded -= std::copysign(1.0, value);
  // Must precede the cast, which is undefined for values outside the type's range; 40000 becomes
  // 32767.
  rounded = std::clamp(rounded, static_cast<double>(std::numeric_limits<std::int16_t>::min()),
                       static_cast<double>(std::numeric_limits<std::int16_t>::max()));
  return static_cast<std::int16_t>(rounded);
}

int message_column(std::size_t length) {
  // (81 - length) / 2, a half going to the even neighbour.
  const int twice = 81 - static_cast<int>(length);
  int column = twice / 2;
  // A length of 30 gives 51 / 2 = 25.5; the division leaves 25, which is odd, so the column
  // becomes 26. A length of 32 gives 24.5 and stays at 24.
  if (twice % 2 != 0 && column % 2 != 0) column += twice > 0 ? 1 : -1;
  return column;
}

}  // namespace inv::forms
