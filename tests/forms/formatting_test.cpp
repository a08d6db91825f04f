// The text forms of values: number to text, the numeric value of a text,
// the shape a value takes in its picture, integer rounding.
#include "forms/formatting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "forms/engine.h"

namespace inv::forms {
namespace {

// A number takes a leading blank or a minus sign. The change to three decimals comes just below 1:
// 0.999 gives " 0.999", but 0.9995 is shown in full. Small values are cut, so 0.0625 gives "
// 0.062". The sign of a small negative survives even when its digits do not, as -0.0004 gives
// "-0.000", while negative zero itself shows as plain zero.
TEST(NumberToText, LargeNumbersPlainSmallOnesWithThreeDecimalsDropped) {
  const struct {
    double value;
    std::string text;
  } cases[] = {
      {12.5, " 12.5"},
      {-3, "-3"},
      {4321.567, " 4321.567"},
      {1, " 1"},
      {2.34567, " 2.34567"},
      {10.0 / 3, " 3.33333333333333"},   // 15 significant digits
      {1e20, " 100000000000000000000"},  // never an exponent
      {-123456789012.345, "-123456789012.345"},
      {0.9995, " 0.9995"},
      {0, " 0.000"},
      {-0.0, " 0.000"},
      {0.5, " 0.500"},
      {0.0125, " 0.012"},
      {0.0625, " 0.062"},
      {0.065, " 0.065"},
      {-0.25, "-0.250"},
      {0.0004, " 0.000"},
      {-0.0004, "-0.000"},
      {0.999, " 0.999"},
      {-0.999, "-0.999"},
      {0.1 + 0.2, " 0.300"},  // the decimal digits, not the binary remainder
      {0.29, " 0.290"},
      {1.0 / 3, " 0.333"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(number_to_text(c.value), c.text) << c.value;
  }
}

// Reading takes blanks, one sign, then digits with at most one point, and ends at the first
// character that does not fit. "1.2.3" therefore gives 1.2, while "--5" and "- 5" give 0 because
// no digit follows the sign directly. Text without a number is 0, not an error.
TEST(NumericValue, LeadingBlanksSkippedStopsWhereTheNumberCannotGoOn) {
  const struct {
    std::string text;
    double value;
  } cases[] = {
      {"", 0},       {"    ", 0},       {" 12.50", 12.5}, {"     -3.00", -3}, {"+5", 5},  {".5", 0.5},
      {"-.5", -0.5}, {"5    12.50", 5}, {"1-2", 1},       {"1.2.3", 1.2},     {"--5", 0}, {"-", 0},
      {".", 0},      {"abc", 0},        {"12abc", 12},    {"  0.062", 0.062}, {"- 5", 0}, {"(123)", 0},
      {"007", 7},    {"1 000", 1},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(numeric_value(c.text), c.value) << '"' << c.text << '"';
  }
  // EXPECT_DOUBLE_EQ treats 0 and -0 as equal, so the sign needs its own check. "-0.000" is what
  // number_to_text makes of -0.0004, and reading it back must give an unsigned zero.
  EXPECT_FALSE(std::signbit(numeric_value("-0.000")));
}

// The work is done on the characters, not on a parsed number: "1-2" stays "1-2.00" although its
// numeric value is 1. In "#######.##" the text " 4321.567" loses its last digit, becomes "4321.56"
// and is filled with three blanks to ten places. Missing decimals are filled with zeros, and an
// empty value counts as zero.
TEST(FormatNumber, RightAlignedWithThePicturesDecimalsCutNotRounded) {
  const struct {
    std::string value, picture, shown;
  } cases[] = {
      {" 12.5", "#######.##", "     12.50"},
      {" 4321.567", "#######.##", "   4321.56"},
      {" 0.000", "#######.##", "      0.00"},
      {"-3", "#######.##", "     -3.00"},
      {"-0.250", "#######.##", "     -0.25"},
      {" 2.349", "#######.##", "      2.34"},
      {" 2.349", "######.###", "     2.349"},
      {" 2.34567", "######.###", "     2.345"},
      {"5    12.50", "#######.##", "      5.00"},  // a blank inside: what precedes it counts
      {"      5.50", "#######.##", "      5.50"},
      {"5.7", "#######.##", "      5.70"},
      {".5", "#######.##", "      0.50"},
      {"+5", "#######.##", "     +5.00"},
      {"1-2", "#######.##", "    1-2.00"},
      // No digit before the point: the integer part shows 0 (a lone sign goes).
      {"-.50", "#######.##", "      0.50"},
      {" 0.000", "##", " 0"},
      {" 5", "##", " 5"},
      {"30", "##", "30"},
      {"3", "##", " 3"},
      {" 0.065", "##.###", " 0.065"},
      {" 0.062", "##.###", " 0.062"},
      {" 0.012", "##.###", " 0.012"},
      {"", "########.##", "       0.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_number(c.value, c.picture, static_cast<int>(c.picture.size())), c.shown)
        << '"' << c.value << "\" in " << c.picture;
  }
}

// What a field shows of a number too wide for its integer positions: never
// more than the field, never other digits than the number's own.
TEST(FormatNumber, TooWideForTheIntegerPositions) {
  // Decimals give way before integer digits do. "-1234567.25" needs eleven places and the picture
  // has ten, so one decimal goes and "-1234567.2" is left. A point with no decimal behind it goes
  // too, as with " 123456789". Only when the integer part alone is too wide, as 123 in "##", is
  // the field filled with stars.
  const struct {
    std::string value, picture, shown;
  } cases[] = {
      {" 123456789", "#######.##", " 123456789"},
      {" 12345678.5", "#######.##", "12345678.5"},
      {"-1234567.25", "#######.##", "-1234567.2"},
      {" 150", "##.###", "150.00"},
      {" 123", "##", "**"},
      {" 12345678901", "#######.##", "**********"},
      {"*", "#######.##", "**********"},
      {"**********", "######.###", "**********"},
      {"5*********", "#######.##", "      5.00"},  // typed over the mark: the digits count
  };
  for (const auto& c : cases) {
    const std::string shown = format_number(c.value, c.picture, static_cast<int>(c.picture.size()));
    EXPECT_EQ(shown, c.shown) << '"' << c.value << "\" in " << c.picture;
    // Catches a wrong width even if the expected text in the table was itself typed too long or
    // too short.
    EXPECT_EQ(shown.size(), c.picture.size());
  }
  // Infinity and not-a-number have no digits to show. They become a single star, which
  // format_number widens to fill the field, as the "*" case above shows.
  EXPECT_EQ(number_to_text(std::numeric_limits<double>::infinity()), "*");
  EXPECT_EQ(number_to_text(std::nan("")), "*");
  EXPECT_TRUE(is_overflow_mark("**"));
  // A mark needs at least one star and nothing else, so an empty field and a mark with a digit
  // typed into it are both ordinary input.
  EXPECT_FALSE(is_overflow_mark(""));
  EXPECT_FALSE(is_overflow_mark("*5"));
}

// Value and picture are matched position by position. A literal in the picture replaces the
// value's character there instead of pushing it along: in "(XXX)XXX-XXXX" the value
// "1234567890123" loses its 1, 5 and 9 to the brackets and the dash, giving "(234)678-0123". A
// value must therefore carry its own literals to be shown whole.
TEST(FormatText, CutOrFilledWithThePicturesLiteralsInPlace) {
  const struct {
    std::string value, picture, shown;
  } cases[] = {
      {"ABC", "XXXXX", "ABC  "},
      {"ABCDEFG", "XXX", "ABC"},
      {"", "(XXX)XXX-XXXX", "(   )   -    "},
      {"(000)000-0000", "(XXX)XXX-XXXX", "(000)000-0000"},
      {"1234567890123", "(XXX)XXX-XXXX", "(234)678-0123"},
      {"", "##/##/##", "  /  /  "},
      {"lower", "!!!!!", "lower"},  // capitals come from typing, not from showing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_text(c.value, c.picture, static_cast<int>(c.picture.size())), c.shown) << c.value;
  }
}

// A half goes to the even side, so 2.5 gives 2 and 3.5 gives 4. Values out of range stop at the
// nearest limit instead of wrapping, and not-a-number gives 0.
TEST(RoundToInt16, HalvesToTheEvenNeighbourWithinRange) {
  const struct {
    double value;
    std::int16_t rounded;
  } cases[] = {{2.5, 2},   {3.5, 4}, {-2.5, -2},   {-3.5, -4},     {0.4, 0},         {0.6, 1},
               {-0.6, -1}, {30, 30}, {1e6, 32767}, {-1e6, -32768}, {std::nan(""), 0}};
  for (const auto& c : cases) EXPECT_EQ(round_to_int16(c.value), c.rounded) << c.value;
}

// The expected columns follow (81 - length) / 2. Odd lengths come out whole: 57 gives 12. Even
// lengths leave a half, which goes to the even column: 58 gives 11.5 and so 12, 46 gives 17.5 and
// so 18.
TEST(MessageColumn, CentredWithHalvesToTheEvenColumn) {
  const struct {
    std::size_t length;
    int column;
  } cases[] = {{57, 12}, {58, 12}, {31, 25}, {47, 17}, {46, 18}, {42, 20}, {1, 40}, {2, 40}, {79, 1}};
  for (const auto& c : cases) EXPECT_EQ(message_column(c.length), c.column) << c.length;
}

}  // namespace
}  // namespace inv::forms
