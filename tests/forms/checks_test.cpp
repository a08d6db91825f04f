// The character check, the date check and the message line they report on.
#include "forms/checks.h"

#include <gtest/gtest.h>

#include <string>

#include "forms/form_rig.h"
#include "forms/formatting.h"

namespace inv::forms {
namespace {

// Runs the character check over typed key, picture character and field type, sends each refusal
// text through the engine to row 25, and runs the date check in both field orders. The character
// check and the date check are plain calls without a FormRig; only the message tests build one. A
// verdict carries either the character to put or the refusal text, and that same text is what the
// engine centres. The blanks at both ends of the texts are part of them and count in the centring.
constexpr std::string_view kDigitsSignsBlanks = " Only digits, signs and blanks allowed. Please re-enter. ";
constexpr std::string_view kLettersOnly = " Only the letters  A through Z  can be entered here. Please re-enter. ";
constexpr std::string_view kLettersDigits = " Only letters and the digits 0-9 can be entered. Please re-enter. ";
constexpr std::string_view kDigitsOnly = " Only digits are allowed. Please re-enter. ";
constexpr std::string_view kDigitsSigns = " Only digits and signs allowed. Please re-enter. ";
constexpr std::string_view kLogical = " Only Y,N,T or F can be entered here. Please re-enter. ";
constexpr std::string_view kYesNo = " Only Y or N can be entered here. Please re-enter. ";

TEST(CharacterCheck, EachPictureCharacterAcceptsItsOwnCharacters) {
  const struct {
    char typed, picture, type;
    bool accepted;
    char put;  // the character put when accepted
  } cases[] = {
      {'7', '#', 'B', true, '7'}, {'+', '#', 'B', true, '+'}, {'-', '#', 'S', true, '-'}, {' ', '#', 'B', true, ' '},
      {'a', '#', 'B', false, 0},  {'.', '#', 'B', false, 0},  {'a', '!', 'S', true, 'A'}, {'z', '!', 'S', true, 'Z'},
      {'%', '!', 'S', true, '%'}, {'Q', 'A', 'S', true, 'Q'}, {'q', 'A', 'S', true, 'q'}, {'1', 'A', 'S', false, 0},
      {' ', 'A', 'S', false, 0},  {'q', 'N', 'S', true, 'q'}, {'5', 'N', 'S', true, '5'}, {'-', 'N', 'S', false, 0},
      {'5', '9', 'S', true, '5'}, {'-', '9', 'S', false, 0},  {'-', '9', 'I', true, '-'}, {'+', '9', 'G', true, '+'},
      {'3', '9', 'R', true, '3'}, {' ', '9', 'B', false, 0},  {'t', 'L', 'S', true, 'T'}, {'F', 'L', 'S', true, 'F'},
      {'y', 'L', 'S', true, 'Y'}, {'x', 'L', 'S', false, 0},  {'y', 'Y', 'S', true, 'Y'}, {'n', 'Y', 'S', true, 'N'},
      {'t', 'Y', 'S', false, 0},  {'y', 'X', 'S', true, 'y'}, {'~', 'X', 'S', true, '~'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("typed '") + c.typed + "' at " + c.picture + " in a " + c.type + " field");
    const auto verdict = check_typed_character(c.typed, c.picture, c.type);
    // No verdict is a third outcome besides accepted and refused, so this has to stop the test
    // before the verdict is dereferenced.
    ASSERT_TRUE(verdict.has_value());
    EXPECT_EQ(verdict->accepted, c.accepted);
    // The 0 in the refused rows only fills the column and is not compared.
    if (c.accepted) {
      EXPECT_EQ(verdict->character, c.put);
    }
  }
  // A literal such as '(' and an unknown picture character such as 'Z' give no verdict at all, not
  // a refusal.
  EXPECT_FALSE(check_typed_character('a', '(', 'S').has_value());
  EXPECT_FALSE(check_typed_character('a', 'Z', 'S').has_value());
}

// Each refusal's text, and where row 25 shows it.
TEST(CharacterCheck, RefusalsShowTheirMessageCentredOnRow25) {
  // The column is (80 - length) / 2, rounded down, plus 1. The 43 characters of kDigitsOnly give
  // 18 + 1 = 19, and the 70 of kLettersOnly give 5 + 1 = 6.
  const struct {
    char typed, picture, type;
    std::string_view message;
    int column;
  } cases[] = {
      {'a', '#', 'B', kDigitsSignsBlanks, 12},
      {'1', 'A', 'S', kLettersOnly, 6},
      {'-', 'N', 'S', kLettersDigits, 8},
      {'-', '9', 'S', kDigitsOnly, 19},
      {'x', '9', 'B', kDigitsSigns, 16},
      {'x', 'L', 'S', kLogical, 13},
      {'t', 'Y', 'S', kYesNo, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.message));
    const auto verdict = check_typed_character(c.typed, c.picture, c.type);
    ASSERT_TRUE(verdict.has_value());
    EXPECT_EQ(verdict->message, c.message);

    test::FormRig rig;
    rig.engine.show_field_message(9, 33, verdict->message);
    EXPECT_EQ(rig.text_at(25, c.column, static_cast<int>(c.message.size())), c.message);
    EXPECT_EQ(rig.text_at(25, c.column - 1, 1), " ");
    EXPECT_EQ(rig.attr_at(25, c.column), 0x70);
  }
}

TEST(MessageLine, ShowingBeepsSetsTheFlagPutsTheCursorBackAndDropsWaitingKeys) {
  test::FormRig rig;
  rig.backend.type_ahead("x");
  rig.backend.type_ahead("y");
  rig.backend.press("z");
  // Row 9, column 33 is where the cursor must stand again afterwards, although the text itself is
  // written on row 25.
  rig.engine.show_field_message(9, 33, kYesNo);
  EXPECT_TRUE(rig.engine.state().error_flag);
  EXPECT_EQ(rig.backend.tones(), (std::vector<platform::Tone>{{500, 1}}));
  EXPECT_EQ(rig.video().cursor_row(), 9);
  EXPECT_EQ(rig.video().cursor_column(), 33);
  EXPECT_TRUE(rig.video().cursor_visible());
  // The keys typed ahead are gone; the one pressed later is not.
  EXPECT_EQ(rig.machine.read_key(), "z");

  // Clearing also hides the cursor, so a caller that goes on editing has to place it again.
  rig.engine.clear_message_line();
  EXPECT_EQ(rig.text_at(25, 1, 80), std::string(80, ' '));
  EXPECT_EQ(rig.attr_at(25, 15), 0x07);
  EXPECT_FALSE(rig.video().cursor_visible());
}

TEST(DateCheck, MonthsDaysAndLeapYearsFrom1900) {
  constexpr std::string_view kMonth = "Invalid MONTH in date entered. Please re-enter.";
  // The two blanks before "Please" belong to this text; the month text has one. The comparison is
  // exact.
  constexpr std::string_view kDay = "Invalid DAY in date entered.  Please re-enter.";
  // An empty message means that the date passes. With day_first the first two pairs swap roles:
  // "12/31/87" passes as month first, but as day first it asks for month 31 and gets the month
  // message.
  const struct {
    std::string value;
    bool day_first;
    std::string_view message;
  } cases[] = {
      {"02/29/00", false, kDay},  // 1900 is no leap year
      {"02/29/84", false, ""},     {"02/29/04", false, ""},     {"02/28/01", false, ""},   {"02/29/01", false, kDay},
      {"04/31/87", false, kDay},   {"04/30/87", false, ""},     {"12/31/87", false, ""},   {"13/01/87", false, kMonth},
      {"00/10/87", false, kMonth}, {"  /10/87", false, kMonth}, {"01/00/87", false, kDay}, {"01/32/87", false, kDay},
      {"01/1 /87", false, ""},  // "1 " lies between "01" and "31" as text
      {"31/12/87", true, ""},      {"12/31/87", true, kMonth},  {"31/04/87", true, kDay},  {"29/02/00", true, kDay},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_date(c.value, c.day_first), c.message) << c.value << (c.day_first ? " day first" : "");
  }
}

}  // namespace
}  // namespace inv::forms
