// The field editor on the program's own fields: typing under the picture,
// the cursor keys, the decimal point, insert and overwrite, and what is
// stored when the field is left.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "forms/form_rig.h"

namespace inv::test {
namespace {

using forms::kInvitem;
using forms::kInvmain;
using forms::kInvprcg;
using forms::kMqinvcge;
using forms::kSuplins;
using platform::Key;
using platform::Video;

constexpr int kOnHand = 4, kUnitCost = 5;           // MQINVCGE
constexpr int kName = 2, kAddress = 3, kPhone = 5;  // SUPLINS
constexpr int kPhoneRow = 17, kPhoneColumn = 30;

class Editor : public ::testing::Test {
 protected:
  // Edits one field until a key leaves it.
  void edit(int screen, int field) { rig.engine.edit_field(screen, field); }
  const platform::Key& last_key() { return rig.engine.state().last_key; }
  void expect_cursor_at(int row, int column) {
    rig.backend.check([row, column](const Video& v) {
      EXPECT_EQ(v.cursor_row(), row);
      EXPECT_EQ(v.cursor_column(), column);
      EXPECT_TRUE(v.cursor_visible());
    });
  }
  void expect_shown(int row, int column, std::string text) {
    rig.backend.check(
        [row, column, text](const Video& v) { EXPECT_EQ(shown(v, row, column, static_cast<int>(text.size())), text); });
  }
  std::size_t clicks() { return rig.tones_of(1300).size(); }

  FormRig rig;
};

// "##" showing 0: 3 typed over the blank shows 30; Enter keeps what stands
// before the cursor, the other leaving keys keep the whole value.
TEST_F(Editor, NumberFieldIsCutAtTheCursorOnEnterOnly) {
  const struct {
    platform::Key leave;
    std::int16_t stored;
    std::string shown;
  } cases[] = {{keys::kEnter, 3, " 3"}, {keys::kTab, 30, "30"}, {keys::kDown, 30, "30"}, {keys::kF10, 30, "30"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.leave));
    FormRig fresh;
    fresh.bindings.integer(kInvmain, 1) = 0;
    fresh.backend.check([](const Video& v) { EXPECT_EQ(shown(v, 20, 42, 2), " 0"); });
    fresh.backend.type("3");
    fresh.backend.check([](const Video& v) { EXPECT_EQ(shown(v, 20, 42, 2), "30"); });
    fresh.backend.press(c.leave);
    fresh.engine.edit_field(kInvmain, 1);
    EXPECT_EQ(fresh.bindings.integer(kInvmain, 1), c.stored);
    EXPECT_EQ(fresh.text_at(20, 42, 2), c.shown);
    EXPECT_EQ(fresh.engine.state().last_key, c.leave);
  }
}

TEST_F(Editor, PointBringsTheTypedDigitsBeforeTheDecimals) {
  rig.bindings.number(kMqinvcge, kOnHand) = 12.5;
  expect_shown(8, 16, "     12.50");
  expect_cursor_at(8, 16);
  rig.backend.type("5");
  expect_shown(8, 16, "5    12.50");
  rig.backend.type(".");
  expect_shown(8, 16, "      5.50");
  expect_cursor_at(8, 24);  // the first decimal
  rig.backend.type("7");
  rig.backend.press(keys::kEnter);
  edit(kMqinvcge, kOnHand);
  EXPECT_DOUBLE_EQ(rig.bindings.number(kMqinvcge, kOnHand), 5.7);
  EXPECT_EQ(rig.text_at(8, 16, 10), "      5.70");
}

TEST_F(Editor, PointInAFieldWithoutDecimalsCutsAndLeaves) {
  const struct {
    std::string typed;
    std::int16_t stored;
  } cases[] = {{"4.", 4}, {"47.", 47} /* the digit on the last position stays */, {".", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    FormRig fresh;
    fresh.bindings.integer(kInvmain, 1) = 5;
    fresh.backend.type(c.typed);  // no key after the point: the edit must end on it
    fresh.engine.edit_field(kInvmain, 1);
    EXPECT_EQ(fresh.engine.state().last_key, ".");
    EXPECT_EQ(fresh.bindings.integer(kInvmain, 1), c.stored);
  }
}

TEST_F(Editor, PointAtOrAfterTheDecimalPointBeepsAndStays) {
  rig.bindings.number(kMqinvcge, kOnHand) = 12.5;
  rig.backend.press(keys::kEnd);
  rig.backend.type(".");
  expect_cursor_at(8, 25);
  rig.backend.press(keys::kEnter);
  edit(kMqinvcge, kOnHand);
  EXPECT_EQ(rig.backend.beeps(), 1);
  EXPECT_EQ(last_key(), keys::kEnter);
  EXPECT_DOUBLE_EQ(rig.bindings.number(kMqinvcge, kOnHand), 12.5);
}

TEST_F(Editor, LeavingATypedNumberFieldStoresWhatItShows) {
  const struct {
    int field;
    double value, stored;
    std::string typed;
  } cases[] = {
      {kOnHand, 12.5, 5, "5"},  // typed over the first blank: 5 followed by a blank
      {kOnHand, 0, -12, "-12"},
      {kOnHand, 0, 1, "1-2"},          // signs anywhere; the value ends at the sign
      {kOnHand, 12345678901, 5, "5"},  // typed over the overflow mark
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    FormRig fresh;
    fresh.bindings.number(kMqinvcge, c.field) = c.value;
    fresh.backend.type(c.typed);
    fresh.backend.press(keys::kTab);
    fresh.engine.edit_field(kMqinvcge, c.field);
    EXPECT_DOUBLE_EQ(fresh.bindings.number(kMqinvcge, c.field), c.stored);
  }
}

// A number field shows its number only as far as its picture can: decimals
// cut, digits past the field shown in place of the decimals, or the
// overflow mark. Left as it was shown, it keeps the number exactly.
TEST_F(Editor, NumberFieldLeftAsShownKeepsItsValueExactly) {
  const double kInfinity = std::numeric_limits<double>::infinity();
  const struct {
    int field;
    double value;
    std::string shown;
    std::vector<platform::Key> keys;
  } cases[] = {
      {kUnitCost, 2.34567, "     2.345", {keys::kTab}},          // "######.###"
      {kOnHand, 2.349, "      2.34", {keys::kEnter}},            // "#######.##"
      {kOnHand, 2.349, "      2.34", {Key(" "), keys::kEnter}},  // a blank typed over a blank changes nothing
      {kOnHand, 0.0004, "      0.00", {keys::kEnter}},
      {kOnHand, 123456789, " 123456789", {keys::kTab}},
      {kOnHand, 123456789.5, " 123456789", {keys::kEnter}},
      {kOnHand, 12345678.25, "12345678.2", {keys::kRight, keys::kEnd, keys::kDown}},
      {kUnitCost, 1234567.891, "1234567.89", {keys::kEnter}},
      {kOnHand, 12345678901, "**********", {keys::kTab}},
      {kOnHand, kInfinity, "**********", {keys::kTab}},
      {kOnHand, -kInfinity, "**********", {keys::kIns, Key(" "), keys::kIns, keys::kTab}},  // still the mark
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    FormRig fresh;
    fresh.bindings.number(kMqinvcge, c.field) = c.value;
    for (const platform::Key& key : c.keys) fresh.backend.press(key);
    fresh.engine.edit_field(kMqinvcge, c.field);
    const int column = c.field == kOnHand ? 16 : 43;
    EXPECT_EQ(fresh.text_at(8, column, 11), c.shown + " ");
    EXPECT_EQ(fresh.bindings.number(kMqinvcge, c.field), c.value);
  }
  rig.bindings.integer(kInvmain, 1) = 123;
  rig.backend.press(keys::kEnter);
  edit(kInvmain, 1);
  EXPECT_EQ(rig.text_at(20, 42, 2), "**");
  EXPECT_EQ(rig.bindings.integer(kInvmain, 1), 123);
}

TEST_F(Editor, DisplayOnlyFieldIsShownWithoutReadingAKeyAndKeepsItsValue) {
  rig.bindings.number(kInvprcg, 4) = 2.34567;
  rig.engine.state().last_key = keys::kTab;
  edit(kInvprcg, 4);
  EXPECT_EQ(rig.backend.reads(), 0);
  EXPECT_EQ(last_key(), keys::kTab);
  EXPECT_EQ(rig.text_at(15, 45, 10), "     2.345");
  EXPECT_EQ(rig.attr_at(15, 45), 0x30);
  EXPECT_EQ(rig.bindings.number(kInvprcg, 4), 2.34567);
}

TEST_F(Editor, PhoneCursorStartsOnTheFirstDigitAndSkipsTheLiterals) {
  rig.bindings.text(kSuplins, kPhone) = "(000)000-0000";
  expect_cursor_at(kPhoneRow, 31);
  rig.backend.type("123");
  expect_cursor_at(kPhoneRow, 35);  // over ")"
  rig.backend.type("456");
  expect_cursor_at(kPhoneRow, 39);  // over "-"
  rig.backend.press(keys::kLeft);
  expect_cursor_at(kPhoneRow, 37);
  rig.backend.press(keys::kHome);
  expect_cursor_at(kPhoneRow, 31);
  rig.backend.press(keys::kLeft);  // on the first digit: leaves the field
  edit(kSuplins, kPhone);
  EXPECT_EQ(last_key(), keys::kLeft);
  EXPECT_EQ(rig.bindings.text(kSuplins, kPhone), "(123)456-0000");
  EXPECT_EQ(rig.engine.state().saved_cursor_position, 1);
}

TEST_F(Editor, DeleteShiftsOnlyTheRestOfItsRun) {
  rig.bindings.text(kSuplins, kPhone) = "(123)456-7890";
  rig.backend.press(keys::kRight);
  rig.backend.press(keys::kRight);
  rig.backend.press(keys::kRight);
  expect_cursor_at(kPhoneRow, 35);  // position 6
  rig.backend.press(keys::kDel);
  expect_shown(kPhoneRow, kPhoneColumn, "(123)56 -7890");
  expect_cursor_at(kPhoneRow, 35);
  rig.backend.press(keys::kEnter);
  edit(kSuplins, kPhone);
  EXPECT_EQ(rig.bindings.text(kSuplins, kPhone), "(123)56 -7890");
}

TEST_F(Editor, InsertModeShiftsTheRunAndLosesItsLastCharacter) {
  rig.bindings.text(kSuplins, kPhone) = "(123)456-7890";
  rig.backend.press(keys::kIns);
  rig.backend.type("9");
  expect_shown(kPhoneRow, kPhoneColumn, "(912)456-7890");
  rig.backend.press(keys::kRight);
  rig.backend.press(keys::kRight);
  rig.backend.type("0");
  expect_shown(kPhoneRow, kPhoneColumn, "(912)045-7890");
  rig.backend.press(keys::kEnter);
  edit(kSuplins, kPhone);
  EXPECT_EQ(rig.bindings.text(kSuplins, kPhone), "(912)045-7890");
  EXPECT_TRUE(rig.engine.state().insert_mode);  // kept for the next field

  rig.bindings.text(kSuplins, kName) = "ACME";
  rig.backend.type("X");
  rig.backend.press(keys::kEnter);
  edit(kSuplins, kName);
  EXPECT_EQ(rig.bindings.text(kSuplins, kName), "XACME");
}

TEST_F(Editor, CursorShapeFollowsInsertModeAndAdapter) {
  const struct {
    int video_mode;
    int overwrite_start, overwrite_end, insert_start, insert_end;
  } cases[] = {{3, 6, 7, 3, 7}, {7, 11, 12, 7, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.video_mode);
    FormRig fresh(data::screen_fields, c.video_mode);
    auto expect_lines = [&fresh](int start, int end) {
      fresh.backend.check([start, end](const Video& v) {
        EXPECT_EQ(v.cursor_start_line(), start);
        EXPECT_EQ(v.cursor_end_line(), end);
      });
    };
    expect_lines(c.overwrite_start, c.overwrite_end);
    fresh.backend.press(keys::kIns);
    expect_lines(c.insert_start, c.insert_end);
    fresh.backend.press(keys::kIns);
    expect_lines(c.overwrite_start, c.overwrite_end);
    fresh.backend.press(keys::kIns);
    fresh.backend.press(keys::kEnter);
    fresh.engine.edit_field(kSuplins, kName);
    // The next field starts in insert mode with its shape.
    expect_lines(c.insert_start, c.insert_end);
    fresh.backend.press(keys::kEnter);
    fresh.engine.edit_field(kSuplins, kAddress);
  }
}

TEST_F(Editor, BackspaceDeletesBeforeTheCursorButLeavesOnTheFirstPosition) {
  const struct {
    std::vector<platform::Key> keys;
    std::string stored;
    platform::Key last;
  } cases[] = {
      {{keys::kBackspace}, "ACME", keys::kBackspace},
      {{keys::kRight, keys::kRight, keys::kBackspace, keys::kEnter}, "AME", keys::kEnter},
      {{keys::kEnd, keys::kBackspace, keys::kEnter}, "ACM", keys::kEnter},
      {{keys::kDel, keys::kEnter}, "CME", keys::kEnter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    FormRig fresh;
    fresh.bindings.text(kSuplins, kName) = "ACME";
    for (const auto& key : c.keys) fresh.backend.press(key);
    fresh.engine.edit_field(kSuplins, kName);
    EXPECT_EQ(fresh.bindings.text(kSuplins, kName), c.stored);
    EXPECT_EQ(fresh.engine.state().last_key, c.last);
  }
}

TEST_F(Editor, EndGoesJustAfterTheLastCharacter) {
  const struct {
    int field;
    std::string value;
    int column;
  } cases[] = {
      {kAddress, "12 MAIN", 37},     {kAddress, std::string(30, 'X'), 59}, {kAddress, "", 30},
      {kPhone, "(123)   -    ", 39},  // stops after the "-": the blanks before it are not looked at
      {kPhone, "(123)456-7890", 42},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    FormRig fresh;
    fresh.bindings.text(kSuplins, c.field) = c.value;
    fresh.backend.press(keys::kEnd);
    const int column = c.column;
    fresh.backend.check([column](const Video& v) { EXPECT_EQ(v.cursor_column(), column); });
    fresh.backend.press(keys::kEsc);
    fresh.engine.edit_field(kSuplins, c.field);
  }
}

// Typing on the last position overwrites it again and again, with a click
// each time after the first; Right there does the same.
TEST_F(Editor, LastPositionClicksOnEveryFurtherCharacterOrRight) {
  rig.bindings.integer(kInvmain, 1) = 0;
  rig.backend.type("12");
  rig.backend.check([this](const Video&) { EXPECT_EQ(clicks(), 0u); });
  rig.backend.type("3");
  rig.backend.check([this](const Video&) { EXPECT_EQ(clicks(), 1u); });
  rig.backend.press(keys::kRight);
  rig.backend.check([this](const Video&) { EXPECT_EQ(clicks(), 2u); });
  expect_cursor_at(20, 43);
  rig.backend.press(keys::kEnter);
  edit(kInvmain, 1);
  EXPECT_EQ(rig.tones_of(1300), (std::vector<platform::Tone>{{1300, 0.1}, {1300, 0.1}}));
  EXPECT_EQ(rig.bindings.integer(kInvmain, 1), 13);  // Enter at the end keeps the last position
}

TEST_F(Editor, RightOnTheLastPositionArmsTheClick) {
  rig.bindings.integer(kInvmain, 1) = 5;
  rig.backend.press(keys::kRight);
  rig.backend.press(keys::kRight);
  rig.backend.check([this](const Video&) { EXPECT_EQ(clicks(), 0u); });
  rig.backend.press(keys::kRight);
  rig.backend.press(keys::kRight);
  rig.backend.press(keys::kTab);
  edit(kInvmain, 1);
  EXPECT_EQ(clicks(), 2u);
  EXPECT_EQ(rig.bindings.integer(kInvmain, 1), 5);
}

TEST_F(Editor, RefusedCharacterShowsItsMessageUntilTheNextKey) {
  rig.bindings.integer(kInvmain, 1) = 0;
  rig.backend.type("1a");
  rig.backend.check([](const Video& v) {
    EXPECT_EQ(shown(v, 25, 12, 57), " Only digits, signs and blanks allowed. Please re-enter. ");
    EXPECT_EQ(shown(v, 20, 42, 2), "10");
    EXPECT_EQ(v.cursor_row(), 20);
    EXPECT_EQ(v.cursor_column(), 43);
  });
  rig.backend.type("2");
  rig.backend.check([](const Video& v) {
    EXPECT_EQ(shown(v, 25, 1, 80), std::string(80, ' '));
    EXPECT_EQ(shown(v, 20, 42, 2), "12");
  });
  rig.backend.press(keys::kEnter);
  edit(kInvmain, 1);
  EXPECT_EQ(rig.tones_of(500).size(), 1u);
  EXPECT_FALSE(rig.engine.state().error_flag);
  EXPECT_EQ(rig.bindings.integer(kInvmain, 1), 12);
}

// Clearing the message takes the cursor to row 25; a key that does not move
// it must not leave it standing there.
TEST_F(Editor, CursorComesBackToTheFieldWhenTheMessageIsCleared) {
  const platform::Key ignored_control_key = "\x01";
  for (const platform::Key& key : {keys::kIns, ignored_control_key}) {
    rig.bindings.integer(kInvmain, 1) = 0;
    rig.backend.type("1a");  // the "a" is refused with its message
    rig.backend.press(key);  // a key that does not move the cursor
    expect_cursor_at(20, 43);
    rig.backend.press(keys::kEnter);
    edit(kInvmain, 1);
  }
}

TEST_F(Editor, TextFieldsStoreWithoutTrailingBlanks) {
  const struct {
    int screen, field;
    std::string value, typed, stored;
  } cases[] = {
      {kSuplins, kName, "ACME", "", "ACME"},
      {kSuplins, kName, " ", "", ""},
      {kSuplins, kName, std::string(35, 'Q'), "", std::string(30, 'Q')},  // longer than its field
      {kSuplins, kName, "", "y", "y"},
      {kInvitem, 1, " ", "ab-1", "AB-1"},             // "!" makes capitals
      {kSuplins, kName, "ACME", "\x01\x7f", "ACME"},  // control characters are ignored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    FormRig fresh;
    fresh.bindings.text(c.screen, c.field) = c.value;
    fresh.backend.type(c.typed);
    fresh.backend.press(keys::kGreyPlus);  // an extended key outside the key table: ignored
    fresh.backend.press(keys::kEnter);
    fresh.engine.edit_field(c.screen, c.field);
    EXPECT_EQ(fresh.bindings.text(c.screen, c.field), c.stored);
  }
}

TEST_F(Editor, LeavingSavesTheCursorPosition) {
  rig.bindings.text(kSuplins, kName) = "";
  rig.backend.type("AB");
  rig.backend.press(keys::kTab);
  edit(kSuplins, kName);
  EXPECT_EQ(rig.engine.state().saved_cursor_position, 3);
}

// F1 in a field that offers a list: the value chosen goes in as typed, the
// field goes on being edited; in any other field F1 leaves it.
struct ListCase {
  const char* name;
  int screen, field;
  std::string value;                  // the bound value before
  std::optional<std::string> chosen;  // what the list gives; none: Esc
  std::string typed_after;
  std::string stored;
};

class ListInField : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListInField, ChoiceGoesInAsTypedAndTheEditGoesOn) {
  const ListCase& c = GetParam();
  FormRig rig;
  rig.bindings.text(c.screen, c.field) = c.value;
  std::vector<std::pair<forms::OfferedList, std::string>> opened;
  rig.engine.set_list_opener([&](forms::OfferedList list, std::string_view shown) {
    opened.emplace_back(list, shown);
    return c.chosen;
  });
  rig.backend.press(keys::kF1);
  rig.backend.type(c.typed_after);
  rig.backend.press(keys::kTab);
  rig.engine.edit_field(c.screen, c.field);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].second, c.value.substr(0, c.value.find_last_not_of(' ') + 1));
  EXPECT_EQ(rig.engine.state().last_key, keys::kTab) << "F1 did not leave the field";
  EXPECT_EQ(rig.bindings.text(c.screen, c.field), c.stored);
}

INSTANTIATE_TEST_SUITE_P(Fields, ListInField,
                         ::testing::Values(ListCase{"ItemNumberInCapitals", kInvitem, 1, " ", "ab-1", "", "AB-1"},
                                           ListCase{"TypingAfterTheChoice", kInvitem, 1, "X", "AB-1", "7", "AB-17"},
                                           ListCase{"EscLeavesTheValue", kInvitem, 1, "OLD-1   ", std::nullopt, "",
                                                    "OLD-1"},
                                           ListCase{"SupplierKeepsItsCase", kMqinvcge, 10, "S1", "a1", "", "a1"},
                                           ListCase{"LongerChoiceIsCut", kMqinvcge, 11, "", "ABCDEFG", "", "ABCDE"}),
                         [](const auto& test) { return test.param.name; });

TEST_F(Editor, ChoiceLeavesTheCursorAfterItAndShowsIt) {
  rig.bindings.text(kInvitem, 1) = "OLD";
  rig.engine.set_list_opener([](forms::OfferedList, std::string_view) { return std::optional<std::string>("AB-1"); });
  rig.backend.press(keys::kF1);
  expect_cursor_at(12, 47);
  expect_shown(12, 43, "AB-1        ");
  rig.backend.press(keys::kEnter);
  edit(kInvitem, 1);
}

TEST_F(Editor, FOneLeavesAFieldWithoutAList) {
  bool opened = false;
  rig.engine.set_list_opener([&](forms::OfferedList, std::string_view) {
    opened = true;
    return std::optional<std::string>("X");
  });
  rig.bindings.text(kSuplins, kName) = "ACME";
  rig.backend.press(keys::kF1);
  edit(kSuplins, kName);
  EXPECT_EQ(last_key(), keys::kF1);
  EXPECT_FALSE(opened);
  // Without an opener the item-number field is left by F1 like any other.
  FormRig plain;
  plain.bindings.text(kInvitem, 1) = "AB";
  plain.backend.press(keys::kF1);
  plain.engine.edit_field(kInvitem, 1);
  EXPECT_EQ(plain.engine.state().last_key, keys::kF1);
}

}  // namespace
}  // namespace inv::test
