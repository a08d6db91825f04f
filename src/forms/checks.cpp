/*
 * Judges input without touching the engine's state: one function takes a single typed character
 * with its picture character, the other a whole date value. Both answer with views of constant
 * texts, so a message stays valid however long a caller keeps it. An empty message means there is
 * nothing to complain of.
 */
#include "forms/checks.h"

#include "forms/engine.h"
#include "forms/field_def.h"

namespace inv::forms {
namespace {

constexpr std::string_view kDigitsSignsBlanks = " Only digits, signs and blanks allowed. Please re-enter. ";
constexpr std::string_view kLettersOnly = " Only the letters  A through Z  can be entered here. Please re-enter. ";
constexpr std::string_view kLettersDigits = " Only letters and the digits 0-9 can be entered. Please re-enter. ";
constexpr std::string_view kDigitsOnly = " Only digits are allowed. Please re-enter. ";
constexpr std::string_view kDigitsSigns = " Only digits and signs allowed. Please re-enter. ";
constexpr std::string_view kLogical = " Only Y,N,T or F can be entered here. Please re-enter. ";
constexpr std::string_view kYesNo = " Only Y or N can be entered here. Please re-enter. ";
constexpr std::string_view kBadMonth = "Invalid MONTH in date entered. Please re-enter.";
constexpr std::string_view kBadDay = "Invalid DAY in date entered.  Please re-enter.";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_sign(char c) { return c == '+' || c == '-'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Changes a to z alone; digits, signs and accented characters come back as they are.
char capital(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool one_of(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// A refused character is still handed back beside its message, so callers must look at accepted
// before they use it.
CharacterVerdict verdict(bool accepted, char c, std::string_view message) {
  return accepted ? CharacterVerdict{true, c, {}} : CharacterVerdict{false, c, message};
}

}  // namespace

// A refusal is a verdict with a message; nullopt means instead that the picture position takes no
// input at all. The point is refused even at "#", because the editor handles it in number fields
// before it asks here.
std::optional<CharacterVerdict> check_typed_character(char typed, char picture_character, char field_type) {
  switch (picture_character) {
    case '#': return verdict(is_digit(typed) || is_sign(typed) || typed == ' ', typed, kDigitsSignsBlanks);
    case '!': return verdict(true, capital(typed), {});
    case 'A': return verdict(is_letter(typed), typed, kLettersOnly);
    case 'N': return verdict(is_letter(typed) || is_digit(typed), typed, kLettersDigits);
    case '9':
      // The same picture character is stricter in a text field: "-" passes at "9" in a type B
      // field and is refused in a type S field.
      if (is_number_type(field_type)) return verdict(is_digit(typed) || is_sign(typed), typed, kDigitsSigns);
      return verdict(is_digit(typed), typed, kDigitsOnly);
    case 'L': return verdict(one_of(capital(typed), "YNTF"), capital(typed), kLogical);
    case 'Y': return verdict(one_of(capital(typed), "YN"), capital(typed), kYesNo);
    case 'X': return verdict(true, typed, {});
    default: return std::nullopt;
  }
}

std::string_view check_date(std::string_view value, bool day_first) {
  // Cut or padded to 8 characters, so the fixed offsets below are valid even for a short or empty
  // value.
  std::string date(value.substr(0, kEmptyDate.size()));
  date.resize(kEmptyDate.size(), ' ');
  const std::string day = date.substr(day_first ? 0 : 3, 2);
  const std::string month = date.substr(day_first ? 3 : 0, 2);
  const std::string year = date.substr(6, 2);

  // The month needs both digits: "1 " is not found in the list and is refused.
  if (std::string_view("01,02,03,04,05,06,07,08,09,10,11,12").find(month) == std::string_view::npos) return kBadMonth;
  // For month "04" the limit is "30", so day "31" fails.
  std::string largest_day = std::string_view("04,06,09,11").find(month) != std::string_view::npos ? "30" : "31";
  if (month == "02") {
    // Year "84" gives 1984, a leap year, and the limit "29". Year "00" gives 1900, which divides
    // by 100 but not by 400, so the limit is "28"; a blank year counts as 0 and ends the same way.
    const int full_year = 1900 + static_cast<int>(numeric_value(year));
    const bool leap = (full_year % 4 == 0 && full_year % 100 != 0) || full_year % 400 == 0;
    largest_day = leap ? "29" : "28";
  }
  // Compared as text: a day of "1" and a blank lies between "01" and "31".
  if (day < "01" || day > largest_day) return kBadDay;
  return {};
}

}  // namespace inv::forms
