/*
 * Runs the box drawing and prompt editing of a Ui against an emulated text screen and a scripted
 * keyboard, with no real terminal. A test first queues keys and, between them, screen checks; the
 * queue is consumed while the following prompt call runs, so a check sees the screen as it stands
 * after the keys queued before it. Answers, exit codes, tones and the final screen are examined
 * once the call returns. The fixture holds the whole chain from temporary directory to Ui, and
 * tables of cases feed the parameterised tests. Rows and columns count from 1, as the screen does.
 */
#include "ui/ui.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/scripted.h"
#include "platform/video.h"
#include "support/keyboard.h"

namespace inv::ui {
namespace {

namespace keys = platform::keys;
using platform::attribute;
using platform::Key;
using platform::Tone;

// Owns one directory for the life of the object and deletes it with its contents at the end. A
// copy would delete the same directory a second time, so keep it as a plain member and do not pass
// it by value.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ui_test_XXXXXX").string();
    // mkdtemp replaces the six X in place and returns a pointer into the same buffer. The pattern
    // therefore has to be a writable local string, and the result is copied into path_ before that
    // string goes away.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Gives each test a fresh screen, key queue and Ui, so the colours, cursor or function key switch
// left by one test cannot affect the next.
class UiTest : public testing::Test {
 protected:
  // The text of `length` cells starting at (row, column).
  std::string cells(int row, int column, int length) const {
    // Screen columns count from 1 and string positions from 0, so column 30 is read from position
    // 29.
    return video().row_text(row).substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(length));
  }
  const platform::Video& video() const { return machine.video(); }
  void press_all(const std::vector<Key>& script) {
    // Queues the keys without handling them; they are used up when a later ui call asks for input.
    for (const auto& key : script) backend.press(key);
  }

  // The order of these members matters. Each is built from ones above it: files needs the path of
  // dir, machine needs backend and files, and ui needs machine. Destruction runs in reverse, so
  // the directory is removed after everything that refers to it.
  TempDir dir;
  test::Keyboard backend;
  platform::DirectoryFiles files{dir.path()};
  platform::Machine machine{backend, files};
  Ui ui{machine};
};

// --- draw_box ---------------------------------------------------------------

// Names parameterised cases after their table entry.
template <class Case>
std::string case_name(const testing::TestParamInfo<Case>& param_info) {
  // GoogleTest puts this string into the test's name, so the name in a table entry must be unique
  // within its suite and consist of letters, digits and underscores.
  return param_info.param.name;
}

// Selects which corner of the fixed test frame gets a character beforehand and is looked at
// afterwards.
enum class Corner { kTopLeft, kTopRight, kBottomLeft, kBottomRight };

// One corner rule: a character already on the screen and what must stand there once a frame corner
// lands on it.
struct JoinCase {
  const char* name;
  Corner corner;
  std::uint8_t shown;     // what the corner cell shows before the frame is drawn
  std::uint8_t expected;  // what it shows afterwards
};

class DrawBoxJoinTest : public UiTest, public testing::WithParamInterface<JoinCase> {};

// Checks one corner at a time, leaving the other three on an empty screen, so a failure points at
// a single rule.
TEST_P(DrawBoxJoinTest, CornerJoinsWhatIsShown) {
  const JoinCase& c = GetParam();
  constexpr int kTop = 5, kLeft = 10, kWidth = 8, kHeight = 4;
  // The frame covers rows 5 to 8 and columns 10 to 17, because the last row is 5 + 4 - 1 and the
  // last column 10 + 8 - 1. The bottom right corner is thus at (8, 17).
  const int row = (c.corner == Corner::kTopLeft || c.corner == Corner::kTopRight) ? kTop : kTop + kHeight - 1;
  const int column = (c.corner == Corner::kTopLeft || c.corner == Corner::kBottomLeft) ? kLeft : kLeft + kWidth - 1;
  // The character has to be on the screen before the frame is drawn, since the corner is chosen
  // from what it finds there.
  machine.video().put(row, column, c.shown, attribute(7, 0));
  ui.draw_box(kTop, kLeft, kWidth, kHeight);
  EXPECT_EQ(video().char_at(row, column), c.expected);
}

// The first three corners merge with certain frame characters and leave others alone: a top left
// corner turns 0xBB into 0xCB but keeps 'X' and 0xCD. What merges differs by corner, so 0xC8
// becomes 0xCC under a top left corner yet stays 0xC8 under a top right one. The bottom right
// corner does not look at all: both 'Z' and 0xCE end as 0xBC.
INSTANTIATE_TEST_SUITE_P(Corners, DrawBoxJoinTest,
                         testing::Values(JoinCase{"TopLeftBlank", Corner::kTopLeft, 0x20, 0xC9},
                                         JoinCase{"TopLeftOnTopRight", Corner::kTopLeft, 0xBB, 0xCB},
                                         JoinCase{"TopLeftOnVertical", Corner::kTopLeft, 0xBA, 0xCC},
                                         JoinCase{"TopLeftOnBottomLeft", Corner::kTopLeft, 0xC8, 0xCC},
                                         JoinCase{"TopLeftOnBottomRight", Corner::kTopLeft, 0xBC, 0xCE},
                                         JoinCase{"TopLeftOnCross", Corner::kTopLeft, 0xCE, 0xCE},
                                         JoinCase{"TopLeftKeepsLetter", Corner::kTopLeft, 'X', 'X'},
                                         JoinCase{"TopLeftKeepsHorizontal", Corner::kTopLeft, 0xCD, 0xCD},
                                         JoinCase{"TopRightBlank", Corner::kTopRight, 0x20, 0xBB},
                                         JoinCase{"TopRightOnBottomRight", Corner::kTopRight, 0xBC, 0xB9},
                                         JoinCase{"TopRightOnBottomTee", Corner::kTopRight, 0xCA, 0xCE},
                                         JoinCase{"TopRightOnCross", Corner::kTopRight, 0xCE, 0xCE},
                                         JoinCase{"TopRightKeepsBottomLeft", Corner::kTopRight, 0xC8, 0xC8},
                                         JoinCase{"TopRightKeepsLetter", Corner::kTopRight, 'q', 'q'},
                                         JoinCase{"BottomLeftBlank", Corner::kBottomLeft, 0x20, 0xC8},
                                         JoinCase{"BottomLeftOnBottomRight", Corner::kBottomLeft, 0xBC, 0xCA},
                                         JoinCase{"BottomLeftKeepsTopLeft", Corner::kBottomLeft, 0xC9, 0xC9},
                                         JoinCase{"BottomLeftKeepsLetter", Corner::kBottomLeft, 'Z', 'Z'},
                                         JoinCase{"BottomRightAlways", Corner::kBottomRight, 'Z', 0xBC},
                                         JoinCase{"BottomRightOverCross", Corner::kBottomRight, 0xCE, 0xBC}),
                         case_name<JoinCase>);

// The frame spans rows 1 to 4 and columns 2 to 7. The 'w' at (2, 2) lies on the left border and is
// overwritten, while the 'i' at (3, 4) lies inside and keeps both its character and its own
// colour.
TEST_F(UiTest, DrawBoxDrawsFrameInColoursInForceAndLeavesInsideAlone) {
  machine.video().put(3, 4, 'i', attribute(2, 0));
  machine.video().put(2, 2, 'w', attribute(2, 0));  // under the left border
  // Set after the two characters are placed, so that the frame's colour differs from theirs and
  // the attribute checks can tell them apart.
  machine.video().set_colors(6, 0);
  ui.draw_box(1, 2, 6, 4);
  EXPECT_EQ(cells(1, 1, 8), " \xC9\xCD\xCD\xCD\xCD\xBB ");
  EXPECT_EQ(cells(2, 1, 8), " \xBA    \xBA ");
  EXPECT_EQ(cells(3, 1, 8), " \xBA i  \xBA ");
  EXPECT_EQ(cells(4, 1, 8), " \xC8\xCD\xCD\xCD\xCD\xBC ");
  EXPECT_EQ(video().attr_at(1, 2), attribute(6, 0));
  EXPECT_EQ(video().attr_at(4, 7), attribute(6, 0));
  EXPECT_EQ(video().attr_at(3, 4), attribute(2, 0));
}

// The first box takes rows 11 to 13 and the second rows 13 to 15, so row 13 is drawn twice. Its
// ends start as the bottom corners 0xC8 and 0xBC and become 0xCC and 0xB9 when the second box's
// top corners join them. Drawing the upper window first is what this result depends on.
TEST_F(UiTest, StackedWindowsShareOneDividedFrame) {
  ui.draw_box(11, 20, 10, 3);
  ui.draw_box(13, 20, 10, 3);
  EXPECT_EQ(cells(11, 20, 10), "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(cells(12, 20, 10), "\xBA        \xBA");
  EXPECT_EQ(cells(13, 20, 10), "\xCC\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB9");
  EXPECT_EQ(cells(14, 20, 10), "\xBA        \xBA");
  EXPECT_EQ(cells(15, 20, 10), "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC");
}

TEST_F(UiTest, DrawBoxAtTheScreenEdgesNeitherScrollsNorWritesOffScreen) {
  // A marker in the first cell: a scroll would move it away, and a write that wrapped round to the
  // start of the screen could replace it.
  machine.video().put(1, 1, 'K', attribute(7, 0));
  // The box would reach row 27 and column 84. Of its top line the six cells in columns 75 to 80
  // exist, and the left border is still expected on row 25, the last one.
  ui.draw_box(22, 75, 10, 6);  // reaches past the right and bottom edges
  EXPECT_EQ(video().char_at(1, 1), 'K');
  EXPECT_EQ(cells(22, 75, 6), "\xC9\xCD\xCD\xCD\xCD\xCD");
  EXPECT_EQ(video().char_at(25, 75), 0xBA);
}

// Seven characters from column 30 fill columns 30 to 36, which leaves the cursor at 37.
TEST_F(UiTest, PrintAtWritesInColoursInForceAndLeavesCursorAfterText) {
  machine.video().set_colors(3, 0);
  ui.print_at(7, 30, "Choice:");
  EXPECT_EQ(cells(7, 30, 7), "Choice:");
  EXPECT_EQ(video().attr_at(7, 36), attribute(3, 0));
  EXPECT_EQ(video().cursor_row(), 7);
  EXPECT_EQ(video().cursor_column(), 37);
}

// --- edit_prompt_field: answers and exit codes ---------------------------------

struct EditCase {
  const char* name;
  // Limits how many characters can be typed; it is also the width of the answer returned by a
  // function key.
  int length;
  // 'A' takes letters, digits and blanks alike; 'N' drops letters, '+' and blanks but lets digits,
  // '.' and '-' through.
  char type;
  std::string entry;  // the pre-fill
  std::vector<Key> keys;
  // Copied to the Ui's switch before the edit. When it is false, F4, F8 and F10 are swallowed and
  // the edit goes on.
  bool function_keys;
  // Compared exactly, blanks included: Enter returns as many characters as count as typed, a
  // function key the whole width.
  std::string answer;
  int exit;
};

// Keeps the table rows short; the text is one character, the way an ordinary key arrives.
Key k(const char* text) { return Key(text); }

class EditFieldTest : public UiTest, public testing::WithParamInterface<EditCase> {};

// Calls edit_prompt_field directly instead of run_prompt, so that codes such as kExitLeft or
// kExitUp are seen themselves and not turned into a move to another field.
TEST_P(EditFieldTest, AnswerAndExitCode) {
  const EditCase& c = GetParam();
  press_all(c.keys);
  ui.function_keys_enabled = c.function_keys;
  PromptField field{.row = 10, .column = 20, .length = c.length, .type = c.type, .prefill = c.entry};
  EXPECT_EQ(ui.edit_prompt_field(field), c.exit);
  EXPECT_EQ(field.answer, c.answer);
  // Without this check an edit that stopped too early could still pass with the right answer and
  // code.
  EXPECT_EQ(backend.keys_left(), 0u) << "the edit ended before the script did";
  // The edit uses other colours for the field, so it must put the normal ones back for whatever is
  // printed next.
  EXPECT_EQ(video().colors(), attribute(7, 0));
}

const Key kA = k("A"), kB = k("B"), kC = k("C"), kX = k("X");

// Fullness goes by the number typed, not by the cursor: "ABC" in three cells refuses X even after
// Left, while Del brings the count to two and lets X in. Backspace takes one from the count and
// blanks the answer from the cursor on, so ABC gives "A " after one Left and two blanks after two.
// Right gives kExitRight when the field is full and the cursor is at its end, otherwise kExitNext.
// The number field filters single characters and does not judge the whole, so "12.--" is accepted.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditFieldTest,
    testing::Values(
        EditCase{"PrefillAcceptedWithEnter", 5, 'A', "OLD", {keys::kEnter}, false, "OLD", kExitNext},
        EditCase{"TypingReplacesPrefill", 10, 'A', "12-20-2026", {k("1"), keys::kEnter}, false, "1", kExitNext},
        EditCase{"TypedSpacesCount", 4, 'A', "OLD", {k(" "), keys::kEnter}, false, " ", kExitNext},
        EditCase{"CtrlDEmptiesEvenWithPrefill", 5, 'A', "OLD", {kA, keys::kCtrlD}, false, "", kExitNext},
        EditCase{"LeftAtStartGivesEntryValue",
                 5,
                 'A',
                 "OLD",
                 {kA, kB, keys::kLeft, keys::kLeft, keys::kLeft},
                 false,
                 "OLD",
                 kExitLeft},
        EditCase{"LeftAtStartWithNothingShown", 5, 'A', "", {keys::kLeft}, false, "", kExitLeft},
        EditCase{"BackspaceAfterLeftKeepsTypedCount",
                 5,
                 'A',
                 "",
                 {kA, kB, kC, keys::kLeft, keys::kBackspace, keys::kEnter},
                 false,
                 "A ",
                 kExitNext},
        EditCase{"BackspaceAfterTwoLeftsGivesBlanks",
                 5,
                 'A',
                 "",
                 {kA, kB, kC, keys::kLeft, keys::kLeft, keys::kBackspace, keys::kEnter},
                 false,
                 "  ",
                 kExitNext},
        EditCase{"BackspaceAtStartIsHarmless", 5, 'A', "", {keys::kBackspace, kA, keys::kEnter}, false, "A", kExitNext},
        EditCase{"BackspaceAtEnd", 5, 'A', "", {kA, kB, keys::kBackspace, keys::kEnter}, false, "A", kExitNext},
        EditCase{
            "OverwriteAfterLeft", 5, 'A', "", {kA, kB, kC, keys::kLeft, kX, keys::kEnter}, false, "ABX", kExitNext},
        EditCase{"FullFieldRightGivesSix", 1, 'A', "", {kX, keys::kRight}, false, "X", kExitRight},
        EditCase{"FullFieldDownGivesSix", 1, 'A', "", {kX, keys::kDown}, false, "X", kExitRight},
        EditCase{"FullFieldEnterGivesZero", 1, 'A', "", {kX, keys::kEnter}, false, "X", kExitNext},
        EditCase{"RightInsideFieldGivesZero", 3, 'A', "", {kX, keys::kRight}, false, "X", kExitNext},
        EditCase{"RightAfterLeftInFullFieldGivesZero",
                 2,
                 'A',
                 "",
                 {kA, kB, keys::kLeft, keys::kRight},
                 false,
                 "AB",
                 kExitNext},
        EditCase{"Home", 5, 'A', "", {kA, keys::kHome}, false, "A", kExitHome},
        EditCase{"Up", 5, 'A', "", {kA, keys::kUp}, false, "A", kExitUp},
        EditCase{"PgUp", 5, 'A', "OLD", {keys::kPgUp}, false, "OLD", kExitPgUp},
        EditCase{"End", 5, 'A', "", {kA, keys::kEnd}, false, "A", kExitEnd},
        EditCase{"PgDn", 5, 'A', "", {kA, keys::kPgDn}, false, "A", kExitPgDn},
        EditCase{"FunctionKeysDroppedWhenOff",
                 3,
                 'A',
                 "",
                 {keys::kF10, keys::kF4, keys::kF8, kA, keys::kEnter},
                 false,
                 "A",
                 kExitNext},
        EditCase{"F10ReturnsWholeBuffer", 4, 'A', "OLD", {kA, kB, keys::kF10}, true, "AB  ", kExitF10},
        EditCase{"F4", 2, 'A', "", {keys::kF4}, true, "  ", kExitF4},
        EditCase{"F8", 2, 'A', "", {kX, keys::kF8}, true, "X ", kExitF8},
        EditCase{"FullFieldRefusesMore", 3, 'A', "", {kA, kB, kC, kX, keys::kEnter}, false, "ABC", kExitNext},
        EditCase{"FullFieldRefusesOverwriteAfterLeft",
                 3,
                 'A',
                 "",
                 {kA, kB, kC, keys::kLeft, kX, keys::kEnter},
                 false,
                 "ABC",
                 kExitNext},
        EditCase{"NumberFieldDropsLetters",
                 8,
                 'N',
                 "",
                 {k("1"), kA, k("2"), k("."), k("-"), k("+"), k(" "), k("-"), keys::kEnter},
                 false,
                 "12.--",
                 kExitNext},
        EditCase{"ControlAndHighCharactersDropped",
                 5,
                 'A',
                 "",
                 {kA, keys::kEsc, keys::kTab, k("~"), k("\x7f"), k("\xff"), kB, keys::kEnter},
                 false,
                 "AB",
                 kExitNext},
        EditCase{"OtherExtendedKeysDropped",
                 5,
                 'A',
                 "",
                 {kA, keys::kKeypad5, keys::kGreyMinus, keys::kGreyPlus, keys::kF1, keys::kCtrlLeft, kB, keys::kEnter},
                 false,
                 "AB",
                 kExitNext},
        EditCase{"InsertModeInsertsBeforeCursor",
                 5,
                 'A',
                 "",
                 {kA, kB, kC, keys::kLeft, keys::kLeft, keys::kIns, kX, keys::kEnter},
                 false,
                 "AXBC",
                 kExitNext},
        EditCase{"InsertModeTogglesBack",
                 5,
                 'A',
                 "",
                 {kA, kB, keys::kLeft, keys::kIns, keys::kIns, kX, keys::kEnter},
                 false,
                 "AX",
                 kExitNext},
        EditCase{"InsertModeRefusedWhenFull",
                 3,
                 'A',
                 "",
                 {kA, kB, kC, keys::kLeft, keys::kIns, kX, keys::kEnter},
                 false,
                 "ABC",
                 kExitNext},
        EditCase{"DelRemovesCharacterUnderCursor",
                 5,
                 'A',
                 "",
                 {kA, kB, kC, keys::kLeft, keys::kLeft, keys::kDel, keys::kEnter},
                 false,
                 "AC",
                 kExitNext},
        EditCase{"DelAtEndOfTypedDropped", 5, 'A', "", {kA, kB, keys::kDel, keys::kEnter}, false, "AB", kExitNext},
        EditCase{"DelFreesRoomInFullField",
                 3,
                 'A',
                 "",
                 {kA, kB, kC, keys::kLeft, keys::kDel, kX, keys::kEnter},
                 false,
                 "ABX",
                 kExitNext},
        EditCase{"DelThenInsertInFullField",
                 3,
                 'A',
                 "",
                 {kA, kB, kC, keys::kLeft, keys::kLeft, keys::kLeft, keys::kDel, keys::kIns, kX, keys::kEnter},
                 false,
                 "XBC",
                 kExitNext}),
    case_name<EditCase>);

// Three of the five letters fit, so D and E are refused with one tone each, and Enter still ends
// the edit normally.
TEST_F(UiTest, FullFieldSoundsOneTickAt1300HzPerRefusedCharacter) {
  backend.type("ABCDE");
  backend.press(keys::kEnter);
  PromptField field{.row = 5, .column = 5, .length = 3};
  ui.edit_prompt_field(field);
  EXPECT_EQ(backend.tones(), (std::vector<Tone>{{1300, 1.0}, {1300, 1.0}}));
}

// A character of the wrong kind is dropped without a sound, unlike one that finds the field full.
TEST_F(UiTest, RefusedNumberCharacterIsSilent) {
  backend.type("a");
  backend.press(keys::kEnter);
  PromptField field{.row = 5, .column = 5, .length = 3, .type = 'N'};
  ui.edit_prompt_field(field);
  EXPECT_TRUE(backend.tones().empty());
}

// The switch belongs to the Ui and not to a field, so it carries over from one prompt to the next.
// A caller that wants function keys must turn it on again after one has been taken.
TEST_F(UiTest, FunctionKeySwitchIsTurnedOffOnlyByTakingAFunctionKey) {
  ui.function_keys_enabled = true;
  backend.press(keys::kEnter);
  EXPECT_EQ(ui.prompt(5, 5, 3).exit, kExitNext);
  EXPECT_TRUE(ui.function_keys_enabled) << "Enter leaves the switch on";

  backend.press(keys::kF10);
  EXPECT_EQ(ui.prompt(5, 5, 3).exit, kExitF10);
  EXPECT_FALSE(ui.function_keys_enabled);

  // The next prompt's caller did not turn it on again: F10 is dropped.
  backend.press(keys::kF10);
  backend.type("Y");
  backend.press(keys::kEnter);
  Ui::Answer answer = ui.prompt(5, 5, 3);
  EXPECT_EQ(answer.exit, kExitNext);
  EXPECT_EQ(answer.text, "Y");
}

// A function key skips the rewriting that Enter does, so the typed "AB" stays in its bright
// colours and the rest of the entry value in reverse. The entry value has seven characters and the
// field five, and all seven are still on the screen.
TEST_F(UiTest, FunctionKeyLeavesFieldAsItIs) {
  ui.function_keys_enabled = true;
  backend.type("AB");
  backend.press(keys::kF8);
  PromptField field{.row = 9, .column = 10, .length = 5, .prefill = "PREFILL"};
  ui.edit_prompt_field(field);
  EXPECT_EQ(cells(9, 10, 7), "ABEFILL");
  EXPECT_EQ(video().attr_at(9, 10), attribute(15, 0));
  EXPECT_EQ(video().attr_at(9, 12), attribute(0, 7));
  EXPECT_EQ(video().colors(), attribute(7, 0));
}

// --- edit_prompt_field: what the screen shows ---------------------------------

TEST_F(UiTest, FieldShowsEntryValueThenTypedCharactersThenAnswer) {
  const std::string date = "12-20-2026";
  // Queued ahead of any key, so it sees the field as first shown, before input. Position 29 of the
  // row is column 30.
  backend.check([&](const platform::Video& v) {
    EXPECT_EQ(v.row_text(8).substr(29, 10), date);
    EXPECT_EQ(v.attr_at(8, 30), attribute(0, 7));
    EXPECT_EQ(v.attr_at(8, 39), attribute(0, 7));
    EXPECT_EQ(v.cursor_row(), 8);
    EXPECT_EQ(v.cursor_column(), 30);
    EXPECT_TRUE(v.cursor_visible());
  });
  backend.type("7");
  backend.check([&](const platform::Video& v) {
    // The rest of the entry value stays visible until the field is completed.
    EXPECT_EQ(v.row_text(8).substr(29, 10), "72-20-2026");
    EXPECT_EQ(v.attr_at(8, 30), attribute(15, 0));
    EXPECT_EQ(v.attr_at(8, 31), attribute(0, 7));
    EXPECT_EQ(v.cursor_column(), 31);
  });
  // Enter completes the field: the answer is written over the entry value, padded with blanks to
  // the ten cells and in normal colours, so "72-20-2026" becomes "7" and nine blanks.
  backend.press(keys::kEnter);
  Ui::Answer answer = ui.prompt(8, 30, 10, 'A', date);
  EXPECT_EQ(answer.text, "7");
  EXPECT_EQ(cells(8, 30, 10), "7         ");
  for (int column = 30; column < 40; ++column) EXPECT_EQ(video().attr_at(8, column), attribute(7, 0)) << column;
}

// ABC fills columns 10 to 12 and Left puts the cursor on 12. Backspace blanks column 11 and moves
// there, so C stays visible for the moment. The answer has lost it, and the final rewrite by Enter
// clears it from the screen too.
TEST_F(UiTest, BackspaceBlanksTheCellLeftOfTheCursor) {
  backend.type("ABC");
  backend.press(keys::kLeft);
  backend.press(keys::kBackspace);
  backend.check([&](const platform::Video& v) {
    EXPECT_EQ(v.row_text(4).substr(9, 4), "A C ");
    EXPECT_EQ(v.cursor_column(), 11);
  });
  backend.press(keys::kEnter);
  PromptField field{.row = 4, .column = 10, .length = 4};
  ui.edit_prompt_field(field);
  EXPECT_EQ(cells(4, 10, 4), "A   ");
}

// ABC starts at column 5, and two Lefts bring the cursor from 8 to 6. X goes in there, pushing B
// and C to the right and the cursor to 7. Del then removes the B under the cursor and closes the
// gap without moving the cursor.
TEST_F(UiTest, InsertAndDelRewriteTheWholeBuffer) {
  backend.type("ABC");
  backend.press(keys::kLeft);
  backend.press(keys::kLeft);
  backend.press(keys::kIns);
  backend.type("X");
  backend.check([&](const platform::Video& v) {
    EXPECT_EQ(v.row_text(3).substr(4, 5), "AXBC ");
    EXPECT_EQ(v.cursor_column(), 7);
  });
  backend.press(keys::kDel);
  backend.check([&](const platform::Video& v) {
    EXPECT_EQ(v.row_text(3).substr(4, 5), "AXC  ");
    EXPECT_EQ(v.cursor_column(), 7);
  });
  backend.press(keys::kEnter);
  PromptField field{.row = 3, .column = 5, .length = 5};
  EXPECT_EQ(ui.edit_prompt_field(field), kExitNext);
  EXPECT_EQ(field.answer, "AXC");
}

// In the second edit Left puts the cursor on Y and Z replaces it, giving "XZ". Had insert mode
// survived Home, the answer would be "XZY".
TEST_F(UiTest, InsertModeStartsOffForEveryField) {
  // Ins in the first edit; Home restarts the field, where typing overwrites.
  backend.type("AB");
  backend.press(keys::kLeft);
  backend.press(keys::kIns);
  backend.press(keys::kHome);
  backend.type("XY");
  backend.press(keys::kLeft);
  backend.type("Z");
  backend.press(keys::kEnter);
  EXPECT_EQ(ui.prompt(2, 2, 5).text, "XZ");
}

// --- run_prompt --------------------------------------------------------------

struct RestartCase {
  const char* name;
  // A key that ends the edit with a code asking for another field, in a prompt that has just one.
  Key key;
};

class RestartTest : public UiTest, public testing::WithParamInterface<RestartCase> {};

// On the restart the answer "AB" has taken the place of the original "OLD" as the entry value: it
// is shown in reverse with the cursor back at column 10, and Enter alone accepts it.
TEST_P(RestartTest, OneFieldPromptRestartsSameFieldShowingTheAnswer) {
  backend.type("AB");
  backend.press(GetParam().key);
  backend.check([&](const platform::Video& v) {
    EXPECT_EQ(v.row_text(6).substr(9, 4), "AB  ");
    EXPECT_EQ(v.attr_at(6, 10), attribute(0, 7));
    EXPECT_EQ(v.cursor_column(), 10);
  });
  backend.press(keys::kEnter);
  Ui::Answer answer = ui.prompt(6, 10, 4, 'A', "OLD");
  EXPECT_EQ(answer.text, "AB");
  EXPECT_EQ(answer.exit, kExitNext);
  EXPECT_EQ(backend.keys_left(), 0u);
}

// Left and Right are tested separately below, because they leave a field just from its start or
// its full end.
INSTANTIATE_TEST_SUITE_P(Keys, RestartTest,
                         testing::Values(RestartCase{"Up", keys::kUp}, RestartCase{"Home", keys::kHome},
                                         RestartCase{"PgUp", keys::kPgUp}, RestartCase{"End", keys::kEnd},
                                         RestartCase{"PgDn", keys::kPgDn}),
                         case_name<RestartCase>);

// The first Left moves from behind X to the start, and the second leaves the field. Leaving this
// way discards the X and returns the entry value, so the restarted field shows "OLD" again.
TEST_F(UiTest, LeftAtStartRestartsShowingEntryValue) {
  backend.type("X");
  backend.press(keys::kLeft);
  backend.press(keys::kLeft);
  backend.check([&](const platform::Video& v) { EXPECT_EQ(v.row_text(6).substr(9, 4), "OLD "); });
  backend.press(keys::kEnter);
  Ui::Answer answer = ui.prompt(6, 10, 4, 'A', "OLD");
  EXPECT_EQ(answer.text, "OLD");
  EXPECT_EQ(answer.exit, kExitNext);
}

// One character fills the field, so Right leaves it with kExitRight. With no neighbour to go to,
// the same field starts again with "Y" as its entry value.
TEST_F(UiTest, LengthOneRightRestartsThenEnterEnds) {
  backend.type("Y");
  backend.press(keys::kRight);
  backend.press(keys::kEnter);
  Ui::Answer answer = ui.prompt(6, 10, 1);
  EXPECT_EQ(answer.text, "Y");
  EXPECT_EQ(answer.exit, kExitNext);
  EXPECT_EQ(backend.keys_left(), 0u);
}

// Answers left from an earlier run must not show up as entry values, so both are cleared before
// editing. The pre-fill is used up as well: it becomes the answer of the first field and is empty
// afterwards, so a caller that reuses the fields has to set it again.
TEST_F(UiTest, RunPromptEmptiesAnswersFirstAndPrefillsAfterwards) {
  std::vector<PromptField> fields(2);
  fields[0] = {.row = 5, .column = 10, .length = 3, .prefill = "P1", .answer = "stale"};
  fields[1] = {.row = 6, .column = 10, .length = 3, .answer = "old"};
  backend.press(keys::kEnter);
  backend.press(keys::kEnter);
  EXPECT_EQ(ui.run_prompt(fields), kExitNext);
  EXPECT_EQ(fields[0].answer, "P1");
  EXPECT_EQ(fields[1].answer, "");
  EXPECT_EQ(fields[0].prefill, "");
  EXPECT_EQ(video().colors(), attribute(7, 0));
}

// Neighbour numbers count from 1, so right = 3 means fields[2]. Typing in a field that is visited
// again replaces its earlier answer, which is why "AB" ends as "D".
TEST_F(UiTest, NeighboursChooseTheNextField) {
  std::vector<PromptField> fields(3);
  fields[0] = {.row = 5, .column = 10, .length = 2, .right = 3};
  fields[1] = {.row = 6, .column = 10, .length = 2, .left = 1};
  fields[2] = {.row = 7, .column = 10, .length = 2, .up = 2};
  // Field 1 full, Right at its end: to field 3. Up there: to field 2. Left
  // at its start: to field 1, which Enter leaves for field 2, then field 3.
  backend.type("AB");
  backend.press(keys::kRight);
  backend.type("C");
  backend.press(keys::kUp);
  backend.press(keys::kLeft);
  backend.type("D");
  backend.press(keys::kEnter);
  backend.type("E");
  backend.press(keys::kEnter);
  backend.press(keys::kEnter);
  EXPECT_EQ(ui.run_prompt(fields), kExitNext);
  EXPECT_EQ(fields[0].answer, "D");
  EXPECT_EQ(fields[1].answer, "E");
  EXPECT_EQ(fields[2].answer, "C");
  EXPECT_EQ(backend.keys_left(), 0u);
}

// Up leaves the second field untouched, which makes its pre-fill "TWO" its answer, and the last
// Enter accepts that.
TEST_F(UiTest, ReEditedFieldShowsItsAnswerNotItsPrefill) {
  std::vector<PromptField> fields(2);
  fields[0] = {.row = 5, .column = 10, .length = 3, .prefill = "PRE"};
  fields[1] = {.row = 6, .column = 10, .length = 3, .prefill = "TWO", .up = 1};
  backend.type("NEW");
  backend.press(keys::kEnter);
  backend.press(keys::kUp);
  backend.check([&](const platform::Video& v) { EXPECT_EQ(v.row_text(5).substr(9, 3), "NEW"); });
  backend.press(keys::kEnter);
  backend.press(keys::kEnter);
  EXPECT_EQ(ui.run_prompt(fields), kExitNext);
  EXPECT_EQ(fields[0].answer, "NEW");
  EXPECT_EQ(fields[1].answer, "TWO");
}

// The first field was left with Enter and holds just "A"; the second was left with F4 and is
// padded to its three cells. The third is not reached and keeps its cleared answer.
TEST_F(UiTest, FunctionKeyEndsAMultiFieldPromptAtOnce) {
  std::vector<PromptField> fields(3);
  for (int i = 0; i < 3; ++i) fields[static_cast<std::size_t>(i)] = {.row = 5 + i, .column = 10, .length = 3};
  ui.function_keys_enabled = true;
  backend.type("A");
  backend.press(keys::kEnter);
  backend.type("B");
  backend.press(keys::kF4);
  EXPECT_EQ(ui.run_prompt(fields), kExitF4);
  EXPECT_EQ(fields[0].answer, "A");
  EXPECT_EQ(fields[1].answer, "B  ");
  EXPECT_EQ(fields[2].answer, "");
  EXPECT_EQ(backend.keys_left(), 0u);
}

// The prompt has one field, so 7 is past the end and -1 before the start. Both keys restart the
// same field instead of indexing outside the vector.
TEST_F(UiTest, NeighbourOutsideThePromptIsTreatedAsNone) {
  std::vector<PromptField> fields(1);
  fields[0] = {.row = 5, .column = 10, .length = 2, .left = 7, .up = -1};
  backend.press(keys::kLeft);
  backend.press(keys::kUp);
  backend.type("Q");
  backend.press(keys::kEnter);
  EXPECT_EQ(ui.run_prompt(fields), kExitNext);
  EXPECT_EQ(fields[0].answer, "Q");
}

// --- F1 and the list of a field ---------------------------------------------

struct ListCase {
  const char* name;
  int length;
  std::string entry;                  // the pre-fill
  std::vector<Key> before;            // keys before F1
  std::optional<std::string> chosen;  // what the list gives; none: left with Esc
  std::vector<Key> after;             // keys after it
  // The typed characters if there are any, otherwise the entry value, in both cases without
  // trailing blanks.
  std::string shown;                  // what the list was handed
  std::string answer;
};

class ListKeyTest : public UiTest, public testing::WithParamInterface<ListCase> {};

// F1 is queued between the two groups of keys, so the list is called in the middle of an edit and
// the later keys act on what it gave.
TEST_P(ListKeyTest, ChoiceIsTakenAsIfTyped) {
  const ListCase& c = GetParam();
  press_all(c.before);
  backend.press(keys::kF1);
  press_all(c.after);
  // Comparing the whole vector with one element checks the number of calls as well as the text
  // handed over. The text is stored as a string because the view need not outlive the call.
  std::vector<std::string> handed;
  const FieldList list = [&](std::string_view shown) {
    handed.emplace_back(shown);
    return c.chosen;
  };
  const Ui::Answer answer = ui.prompt(10, 20, c.length, 'A', c.entry, list);
  EXPECT_EQ(handed, std::vector<std::string>{c.shown});
  EXPECT_EQ(answer.text, c.answer);
  EXPECT_EQ(answer.exit, kExitNext);
  EXPECT_EQ(backend.keys_left(), 0u);
}

// A choice replaces what was typed and leaves the cursor after it, so 7 after "AB-1" gives "AB-17"
// and Backspace gives "AB-". It obeys the length like typing does: "ABCDEF" in four cells is cut
// to "ABCD", and the X after it is refused. Esc changes nothing, so the entry value "AB  " keeps
// the blanks that the list was not handed.
INSTANTIATE_TEST_SUITE_P(
    Keys, ListKeyTest,
    testing::Values(ListCase{"ChoiceWithEnter", 12, "OLD", {}, "AB-1", {keys::kEnter}, "OLD", "AB-1"},
                    ListCase{"TypingGoesOnAfterTheChoice", 12, "", {}, "AB-1", {k("7"), keys::kEnter}, "", "AB-17"},
                    ListCase{"ChoiceReplacesWhatWasTyped", 12, "OLD", {kX, kX}, "AB-1", {keys::kEnter}, "XX", "AB-1"},
                    ListCase{"EscKeepsWhatWasTyped", 12, "", {kX, kX}, std::nullopt, {kA, keys::kEnter}, "XX", "XXA"},
                    ListCase{"EscKeepsThePrefill", 12, "OLD", {}, std::nullopt, {keys::kEnter}, "OLD", "OLD"},
                    ListCase{"TrailingBlanksAreNotHanded", 12, "AB  ", {}, std::nullopt, {keys::kEnter}, "AB", "AB  "},
                    ListCase{"WholeWidthChoiceKeepsItsBlanks", 6, "", {}, "AB    ", {keys::kEnter}, "", "AB    "},
                    // A full field refuses more characters, chosen or typed.
                    ListCase{"LongerChoiceIsCut", 4, "", {}, "ABCDEF", {kX, keys::kEnter}, "", "ABCD"},
                    ListCase{
                        "BackspaceAfterTheChoice", 12, "", {}, "AB-1", {keys::kBackspace, keys::kEnter}, "", "AB-"}),
    case_name<ListCase>);

// "AB" covers the first two characters of "20-2026", so the field shows "AB-2026" and three
// blanks. The remainder is display only: Enter returns just "AB".
TEST_F(UiTest, ChoiceShowsAsTypedOverTheEntryValue) {
  backend.press(keys::kF1);
  backend.check([&](const platform::Video& v) {
    EXPECT_EQ(v.row_text(8).substr(29, 10), "AB-2026   ");
    EXPECT_EQ(v.attr_at(8, 30), attribute(15, 0));
    EXPECT_EQ(v.attr_at(8, 31), attribute(15, 0));
    EXPECT_EQ(v.attr_at(8, 32), attribute(0, 7)) << "the rest of the entry value stays as it was shown";
    EXPECT_EQ(v.cursor_row(), 8);
    EXPECT_EQ(v.cursor_column(), 32);
    EXPECT_TRUE(v.cursor_visible());
  });
  backend.press(keys::kEnter);
  // Overwrites all ten cells, so the check above passes only if the prompt restores the whole
  // width, including the blanks after the entry value, and not just the chosen characters.
  const FieldList list = [&](std::string_view) {
    // The list draws over the field; the prompt writes it again.
    machine.video().locate(8, 30);
    machine.video().write("##########");
    return std::optional<std::string>("AB");
  };
  EXPECT_EQ(ui.prompt(8, 30, 10, 'A', "20-2026", list).text, "AB");
}

// With no list given, F1 is ignored like other unused extended keys: no tone, no end of the edit
// and no change to the text.
TEST_F(UiTest, WithoutAListF1IsDropped) {
  backend.type("A");
  backend.press(keys::kF1);
  backend.type("B");
  backend.press(keys::kEnter);
  EXPECT_EQ(ui.prompt(5, 5, 6).text, "AB");
  EXPECT_TRUE(backend.tones().empty());
}

}  // namespace
}  // namespace inv::ui
