/*
 * Checks how a layout string and a list of values become one fixed-width line of text. Most cases
 * are table rows: a parameterized test builds a Template from the row's layout, passes the values
 * through a small helper and compares the whole line, so padding and pushed columns count too.
 * Separate tests cover column positions, reuse of an output string and values of the wrong kind.
 * The number formatter is then called directly and compared, over many generated figures, with a
 * second rounding routine that works on decimal digits alone.
 */
#include "data/report_template.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace inv::data {
namespace {

// One line to format: the values fill the layout's fields from left to right, and expected is the
// entire result with its blanks.
struct Case {
  const char* name;
  std::string layout;
  std::vector<TemplateValue> values;
  std::string expected;
};

// Keeps failure messages readable: the case's name instead of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// Formats through the initializer-list interface the program uses.
std::string format(const Template& t, const std::vector<TemplateValue>& v) {
  // An initializer list has its length fixed where it is written and cannot be made from a vector,
  // so each count needs a call of its own. A case with six values ends in the exception until
  // another branch is added here.
  switch (v.size()) {
    case 0: return t.format({});
    case 1: return t.format({v[0]});
    case 2: return t.format({v[0], v[1]});
    case 3: return t.format({v[0], v[1], v[2]});
    case 4: return t.format({v[0], v[1], v[2], v[3]});
    case 5: return t.format({v[0], v[1], v[2], v[3], v[4]});
    default: throw std::logic_error("add an arity");
  }
}

// The suites below share this one test and differ only in their rows, so a new layout needs a new
// row and no new code.
class TemplateCases : public testing::TestWithParam<Case> {};

// The two kinds of field treat a value that is too wide differently. Text is cut to the field, but
// a number is shown whole behind a percent sign: 99.99995 in ##.#### rounds to 100.0000, which is
// 8 characters for 7 places, and gives %100.0000. Before that happens a zero in front of the point
// is given up: -0.5 in #.## would need 5 places as -0.50 and fits its 4 as -.50.
TEST_P(TemplateCases, FormatsLine) {
  const Case& c = GetParam();
  EXPECT_EQ(format(Template(c.layout), c.values), c.expected);
}

// GoogleTest builds the test's name from this, so the names must be unique within a suite and made
// of letters and digits.
std::string case_name(const testing::TestParamInfo<Case>& info) { return info.param.name; }

// Text fields: as wide as the run, backslashes included.
INSTANTIATE_TEST_SUITE_P(
    TextFields, TemplateCases,
    testing::Values(
        Case{"Width2Padded", R"(\\)", {"Y"}, "Y "}, Case{"Width5Cut", R"(\   \)", {"ABCDEFG"}, "ABCDE"},
        Case{"Width5Padded", R"(\   \)", {"AB"}, "AB   "},
        Case{"Width12", R"(\          \)", {"ABC"}, "ABC" + blanks(9)},
        Case{"Width12Exact", R"(\          \)", {"ABCDEFGHIJKL"}, "ABCDEFGHIJKL"},
        Case{"Width15", R"(\             \)", {"SHELF 4"}, "SHELF 4" + blanks(8)},
        Case{"Width20", R"(\                  \)", {"PO 1234"}, "PO 1234" + blanks(13)},
        Case{"Width25Cut",
             R"(\                       \)",
             {"A DESCRIPTION LONGER THAN TWENTY-FIVE"},
             "A DESCRIPTION LONGER THAN"},
        Case{"Width30", R"(\                            \)", {"ACME"}, "ACME" + blanks(26)},
        Case{"Width40", R"(\                                      \)", {"SPRINGFIELD"}, "SPRINGFIELD" + blanks(29)},
        Case{"EmptyText", R"(\   \|)", {""}, "     |"},
        Case{"BytesAboveAscii", R"(\  \)", {"\xC9\xCD\xBB"}, "\xC9\xCD\xBB "},
        Case{"LoneBackslashIsLiteral", R"(a\b \ x)", {}, R"(a\b \ x)"}),
    case_name);

// Number fields of every shape the reports and settings files use.
INSTANTIATE_TEST_SUITE_P(
    NumberFields, TemplateCases,
    testing::Values(
        Case{"RateZeroBeforePoint", "##.####", {0.065}, " 0.0650"},
        Case{"RateNegative", "##.####", {-0.065}, "-0.0650"}, Case{"RateTooWide", "##.####", {123.4}, "%123.4000"},
        Case{"RateCarryOverflows", "##.####", {99.99995}, "%100.0000"},
        Case{"SixGroupsCommas", "###,###.##", {1234.5}, "  1,234.50"},
        Case{"SixGroupsNegative", "###,###.##", {-123.0}, "   -123.00"},
        Case{"SixGroupsFull", "###,###.##", {999999.994}, "999,999.99"},
        Case{"SixGroupsRoundsOut", "###,###.##", {999999.995}, "%1,000,000.00"},
        Case{"NineDigits", "###,###,###.##", {1234567.891}, "  1,234,567.89"},
        Case{"NineDigitsZero", "###,###,###.##", {0.0}, "          0.00"},
        Case{"NineDigitsNegativeFits", "###,###,###.##", {-99999999.99}, "-99,999,999.99"},
        Case{"NineDigitsNegativeTooWide", "###,###,###.##", {-999999999.99}, "%-999,999,999.99"},
        Case{"NineDigitsTooWide", "###,###,###.##", {1e9}, "%1,000,000,000.00"},
        Case{"ThreeDecimals", "###,###,###.###", {12.345}, "         12.345"},
        Case{"ThreeDecimalsRounds", "###,###,###.###", {2.34567}, "          2.346"},
        Case{"ThreeDecimalsCommas", "###,###,###.###", {1234.0005}, "      1,234.001"},
        // Ten integer positions, but ten digits need three commas: 16 > 15.
        Case{"TenPositionsFull", "####,###,###.##", {-999999999.99}, "-999,999,999.99"},
        Case{"TenPositionsTenDigits", "####,###,###.##", {1234567890.12}, "%1,234,567,890.12"},
        Case{"ElevenPositions", "#,###,###,###.##", {1234567890.12}, "1,234,567,890.12"},
        // Commas go between groups of three whatever their places in the run.
        Case{"IrregularCommas", "###,##,###.##", {12345.678}, "    12,345.68"},
        Case{"IrregularCommasMillions", "###,##,###.##", {1234567.1}, " 1,234,567.10"},
        Case{"TwelveWide", "#,###,###.##", {4.0}, "        4.00"},
        Case{"TwelveWideFull", "#,###,###.##", {1234567.891}, "1,234,567.89"},
        Case{"NoCommasInRun", "######.##", {1234567.0}, "%1234567.00"},
        Case{"NoCommasFits", "#######.##", {1234567.0}, "1234567.00"}, Case{"IntegerField", "##", {0.0}, " 0"},
        Case{"IntegerFieldRoundsHalfUp", "###", {2.5}, "  3"}, Case{"IntegerFieldRoundsHalfDown", "###", {-2.5}, " -3"},
        Case{"ZeroDroppedWhenNoRoom", "#.##", {-0.5}, "-.50"}, Case{"ZeroKeptWhenRoom", "#.##", {0.5}, "0.50"},
        Case{"CarryAddsDigit", "##.##", {9.995}, "10.00"}, Case{"CarryOverflows", "##.##", {99.995}, "%100.00"},
        Case{"BinaryNoise", "##.##", {0.1 + 0.2}, " 0.30"}, Case{"Tiny", "##.##", {1e-20}, " 0.00"},
        Case{"Huge", "###,###,###.##", {1e20}, "%100,000,000,000,000,000,000.00"},
        Case{"NotANumber", "###.##", {std::numeric_limits<double>::quiet_NaN()}, "%nan"},
        Case{"Infinity", "###.##", {-std::numeric_limits<double>::infinity()}, "%-inf"},
        Case{"CommaNotFollowedByDigitIsLiteral", "##, ##", {12.0, 3.0}, "12,  3"}),
    case_name);

// Rounding is half away from zero on the value as it reads with 15
// significant digits, and a value that rounds to zero has no sign.
INSTANTIATE_TEST_SUITE_P(Rounding, TemplateCases,
                         testing::Values(Case{"HalfCentUp", "###,###,###.##", {0.005}, "          0.01"},
                                         Case{"HalfCentNegative", "###,###,###.##", {-0.005}, "         -0.01"},
                                         Case{"OnePointOhOhFive", "###,###,###.##", {1.005}, "          1.01"},
                                         Case{"TwoSixSevenFive", "###,###,###.##", {2.675}, "          2.68"},
                                         Case{"BelowHalf", "###,###,###.##", {0.0049999}, "          0.00"},
                                         Case{"NegativeToZero", "###,###,###.##", {-0.004}, "          0.00"},
                                         Case{"NegativeZero", "##.####", {-0.0}, " 0.0000"},
                                         Case{"RateFourDecimals", "##.####", {0.06255}, " 0.0626"}),
                         case_name);

// Whole lines: literal text around fields, the settings-file lines, values
// running out before the fields, a value too wide pushing the rest right.
INSTANTIATE_TEST_SUITE_P(
    Lines, TemplateCases,
    testing::Values(Case{"TaxSettings", R"(##.#### \\ \\)", {0.065, "Y", "N"}, " 0.0650 Y  N "},
                    Case{"PriceFactors", "##.#### ##.####", {1.1, 0.9}, " 1.1000  0.9000"},
                    Case{"LiteralOnly", std::string(78, '='), {}, std::string(78, '=')},
                    Case{"TotalsLine",
                         "                 INVENTORY TOTAL                               ####,###,###.##",
                         {-1234.5},
                         blanks(17) + "INVENTORY TOTAL" + blanks(31) + "      -1,234.50"},
                    Case{"TooWidePushesRight", R"(\   \ ##.## END)", {"ABC", 12345.0}, "ABC   %12345.00 END"},
                    Case{"TrailingLiteralKept", "###,###,###.## ", {1.0}, blanks(10) + "1.00 "},
                    // With fewer values than fields the line ends after the last one filled.
                    Case{"ValuesRunOut",
                         "                                               ###,###,###.###  ###,###,###.##",
                         {5.0},
                         blanks(47) + "          5.000"},
                    Case{"NoValues", R"(ab\  \cd)", {}, "ab"},
                    Case{"ExtraValuesIgnored", R"(\ \!)", {"AB", 1.0}, "AB !"},
                    Case{"SupplierLine",
                         R"(\   \ \                            \  \           \       \                  \)",
                         {"S0001", "ACME SUPPLY", "555-123-4567", "NET 30"},
                         "S0001 ACME SUPPLY" + blanks(19) + "  555-123-4567 " + blanks(7) + "NET 30" + blanks(14)}),
    case_name);

TEST(TemplateLine, SeventyEightColumnsPutEachFieldInItsColumns) {
  // The widths are 12, 25, 3, 14 and 15, with gaps of 3, 3, 2 and 1 between them: 69 + 9 = 78
  // columns.
  const Template line(R"(\          \   \                       \   \ \  ###,###,###.## ###,###,###.###)");
  ASSERT_EQ(line.field_count(), 5u);
  const std::string out = line.format({"A-100", "WIDGET", "EA", 12.0, 12.345});
  // Has to hold before the pieces are taken, as substr throws when its start lies beyond the end.
  ASSERT_EQ(out.size(), 78u);
  // Columns counted from 1: item 1-12, description 16-40, unit 44-46,
  // on hand 49-62, price 64-78.
  EXPECT_EQ(out.substr(0, 12), "A-100       ");
  EXPECT_EQ(out.substr(12, 3), "   ");
  // substr counts from 0, so column 16 is offset 15.
  EXPECT_EQ(out.substr(15, 25), "WIDGET" + blanks(19));
  EXPECT_EQ(out.substr(43, 3), "EA ");
  EXPECT_EQ(out.substr(48, 14), "         12.00");
  EXPECT_EQ(out.substr(63, 15), "         12.345");
}

TEST(TemplateLine, ReusedStringHoldsOnlyTheLatestLine) {
  const Template line(R"(\     \ ###,###.##)");
  std::string out;
  line.format_into(out, {"LONGER", 123456.78});
  // The second call gets a string that still holds the first line. It must replace that text, not
  // append to it, and no digit of 123,456.78 may show through in the shorter number's blanks.
  line.format_into(out, {"A", 1.0});
  EXPECT_EQ(out, "A       " + blanks(6) + "1.00");
}

// Too few or too many values are accepted, as the line cases show, but a text for a number field
// or a number for a text field throws.
TEST(TemplateLine, ValueOfTheWrongKindIsRefused) {
  EXPECT_THROW(Template("##.##").format({"12"}), std::invalid_argument);
  EXPECT_THROW(Template(R"(\  \)").format({1.0}), std::invalid_argument);
  // The first value fits its field and the second does not, so the kind must be checked for each
  // value and not just for the first.
  EXPECT_THROW(Template(R"(\  \ ##)").format({"ok", "no"}), std::invalid_argument);
}

// width counts the whole field, with sign, commas, point and decimals. point is separate from
// decimals because a field can end in a point with no digits after it, as the case showing 7.
// does.
struct NumberCase {
  double value;
  std::size_t width;
  int decimals;
  bool commas;
  bool point;
  std::string expected;
};

TEST(FormatNumber, FormatsLikeAFieldOfThatShape) {
  // 1234.5 without decimals rounds away from zero to 1235 and just fills its 4 places; 12345 with
  // its comma needs 6 and so gets the percent sign.
  const NumberCase cases[] = {
      {-1234.5, 15, 2, true, true, "      -1,234.50"},
      {0.4, 2, 0, false, false, " 0"},
      {1234.5, 4, 0, false, false, "1235"},
      {12345.0, 4, 0, true, false, "%12,345"},
      {7.0, 3, 0, false, true, " 7."},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(format_number(c.value, c.width, c.decimals, c.commas, c.point), c.expected) << c.value;
  }
  // Decimals without a point to put them behind are refused instead of being run together with the
  // whole part.
  EXPECT_THROW(format_number(1.0, 5, 2, false, false), std::invalid_argument);
}

// The figure a number field shows, worked out the plain way: the value's 15
// significant digits as printf gives them, rounded half up in decimal.
std::string plain_rounding(double value, int decimals) {
  char text[64];
  // One digit before the point and 14 after it make the 15 significant digits. The sign is left
  // out here and put back at the end, so rounding half up on the magnitude is rounding half away
  // from zero.
  std::snprintf(text, sizeof text, "%.14e", std::fabs(value));
  // Skips the point at text[1]. For 2.675 this gives 267500000000000, with exponent 0.
  std::string digits = std::string(1, text[0]) + std::string(text + 2, 14);
  const int exponent = std::atoi(std::strchr(text, 'e') + 1);
  // digits is the value times 10 to the power (14 - exponent): make it the
  // value times 10 to the power `decimals`, keeping one digit more to round by.
  const int shift = decimals + 1 - (14 - exponent);
  // With exponent 10 and 4 decimals the shift is 1: the 15 digits stop just short of the rounding
  // digit, and a zero stands in for it.
  if (shift >= 0) {
    digits.append(static_cast<std::size_t>(shift), '0');
  } else if (-shift >= static_cast<int>(digits.size())) {
    // Even the first digit lies below the rounding digit, so the figure is zero whatever the
    // digits are; 1e-20 with 2 decimals has a shift of -31.
    digits = "0";
  } else {
    // The digits are cut, not rounded, since rounding here and again below could turn a figure
    // just under a half into a half. For 2.675 with 2 decimals the shift is -11 and 2675 remains.
    digits.resize(digits.size() - static_cast<std::size_t>(-shift));
  }
  // Only the one extra digit decides. 2675 ends in 5, so 267 becomes 268 and the figure 2.68.
  const bool up = digits.back() >= '5';
  digits.pop_back();
  // Happens when the rounding digit was the only one: 0.005 with 2 decimals leaves just 5, which
  // becomes 0 and is then raised to 1.
  if (digits.empty()) digits = "0";
  if (up) {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    // The carry ran through a row of nines, so the number grows by a digit: 99999.995 with 2
    // decimals goes from 9999999 to 10000000, shown as 100000.00.
    if (i == 0) {
      digits.insert(0, "1");
    } else {
      ++digits[i - 1];
    }
  }
  // Fills up to one digit more than the decimals, so that one always stands before the point: 1
  // with 2 decimals becomes 001 and then 0.01.
  digits.insert(0, std::string(std::max(0, decimals + 1 - static_cast<int>(digits.size())), '0'));
  std::string figure = digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
  if (decimals > 0) figure += "." + digits.substr(digits.size() - static_cast<std::size_t>(decimals));
  // Tested on the rounded figure and not on the value, so that -0.004 with 2 decimals is shown
  // without a sign.
  const bool zero = figure.find_first_not_of("0.") == std::string::npos;
  return (value < 0 && !zero ? "-" : "") + figure;
}

// Figures of every size a report shows, many of them on or next to a half
// between two last digits, where rounding the binary value and rounding
// its 15 significant digits part.
TEST(FormatNumber, EveryFigureRoundsItsFifteenSignificantDigits) {
  // A fixed seed gives the same figures in each run, so a failure can be repeated.
  std::mt19937_64 random(13);
  // Halves picked by hand. 0.125 is exact in binary while 1.005 is stored slightly below its half,
  // so rounding the binary value would give 1.00 where 1.01 is wanted.
  std::vector<std::pair<double, int>> figures = {{0.5, 0},     {1.005, 2},          {2.675, 2},
                                                 {0.125, 2},   {1e10 - 0.5, 0},     {99999.995, 2},
                                                 {0.00005, 4}, {123456789.0125, 3}, {-0.0625, 3}};
  for (int i = 0; i < 200'000; ++i) {
    const int decimals = static_cast<int>(random() % 5);
    const double magnitude = std::pow(10.0, static_cast<double>(random() % 16) - 5);
    // The top 53 random bits, scaled to lie from 0 up to but not including 1, are stretched to the
    // magnitude and cut to four decimals, like figures typed in by hand.
    double value = std::floor(std::ldexp(static_cast<double>(random() >> 11), -53) * magnitude * 1e4) / 1e4;
    if (i % 2 == 0) {
      // On a half, give or take a few units in the last place.
      const double scale = std::pow(10.0, decimals);
      value = (std::floor(value * scale) + 0.5) / scale;
      // Takes up to three steps, down towards zero for a negative count and up for a positive one.
      // The count moves towards 0 by one each time, which ends the loop.
      for (int step = static_cast<int>(random() % 7) - 3; step != 0; step += step < 0 ? 1 : -1) {
        value = std::nextafter(value, step < 0 ? 0.0 : 1e300);
      }
    }
    figures.emplace_back(i % 3 == 0 ? -value : value, decimals);
  }
  int wrong = 0;
  for (const auto& [value, decimals] : figures) {
    // 40 places hold the largest of these figures, so no percent sign can appear; commas are off
    // because plain_rounding writes none.
    std::string shown = format_number(value, 40, decimals, false, decimals > 0);
    shown.erase(0, shown.find_first_not_of(' '));
    const std::string expected = plain_rounding(value, decimals);
    // The count goes up only on a mismatch, and only the first ten are reported, so a general
    // error does not flood the output. The check after the loop gives the full number.
    if (shown != expected && ++wrong <= 10) {
      // Hexadecimal shows the exact value; neighbours one unit apart in the last place could look
      // the same in the usual decimal output.
      ADD_FAILURE() << std::hexfloat << value << " with " << decimals << " decimals: " << shown << " where "
                    << expected;
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace inv::data
