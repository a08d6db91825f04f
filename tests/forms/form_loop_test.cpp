// The form loop: entering a form, moving between fields, ending it, and
// validating the whole form first.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "forms/form_rig.h"

namespace inv::test {
namespace {

using forms::FieldDef;
using platform::Video;

// Drives run_form with scripted keys and checks where the cursor lands, which key ends the form,
// what the bindings hold and what row 25 says. Keys and screen checks are queued on the backend
// before run_form is called, because the call returns only when a key has ended the form; each
// check sees the screen as it is between the keys queued around it. The fields come from the
// program's own table or, for shapes that table lacks, from odd_fields. After the call the tests
// read the bindings, the engine state and the final screen.
constexpr std::string_view kRequired = " Input of value to this field is required ";
constexpr std::string_view kPrompt = "Validation error: Esc to abort, any other key to continue.";

// The program's table, but for a few screens whose fields show shapes it
// has none of: no editable field, hidden and date fields, fields numbered
// right to left, an unknown picture character.
std::span<const FieldDef> odd_fields(int screen) {
  auto text = [](int row, int column, std::string picture, const char* codes = "", bool shown = false,
                 bool required = false, char type = 'S') {
    // The length has to be taken before the picture is moved from in the initializer below.
    const int length = static_cast<int>(picture.size());
    return FieldDef{0, 7, row, column, type, std::move(picture), length, codes, shown, required};
  };
  // These vectors are static because the function returns a span, which does not own its elements;
  // a local vector would be gone before the engine read it.
  static const std::vector<FieldDef> nothing_to_enter = {text(20, 42, "##", "", true, false, 'I')};
  static const std::vector<FieldDef> hidden = {text(21, 41, "XXXXX", "@H")};
  // Nothing to type at: the cursor can only rest on the "Z".
  static const std::vector<FieldDef> bad_picture = {text(12, 43, "Z")};
  // Above and below the current field (row 7, columns 20 to 39): a field
  // right of the cursor numbered before one left of it.
  static const std::vector<FieldDef> right_to_left = {text(5, 50, "XXXXX"), text(5, 10, std::string(10, 'X')),
                                                      text(7, 20, std::string(20, 'X')), text(9, 50, "XXXXX"),
                                                      text(9, 10, std::string(10, 'X'))};
  // The same with the right-hand field above starting inside the current field's columns.
  static const std::vector<FieldDef> right_inside = {text(5, 22, "XXXXX"), text(5, 10, std::string(10, 'X')),
                                                     text(7, 20, std::string(20, 'X')), text(9, 50, "XXXXX"),
                                                     text(9, 10, std::string(10, 'X'))};
  static const std::vector<FieldDef> number_and_required_text = {text(13, 43, "##.###", "", false, false, 'B'),
                                                                 text(15, 43, std::string(10, 'X'), "", false, true)};
  static const std::vector<FieldDef> day_first_date = {text(14, 43, "##/##/##", "@E", false, true, 'D')};
  // Only the field layout is replaced. Values are still bound under the borrowed screen's number,
  // so a test sets the required text below through kInvpcnt, field 2.
  switch (screen) {
    case forms::kInvmain: return nothing_to_enter;
    case forms::kInvmenu: return hidden;
    case forms::kInvitem: return bad_picture;
    case forms::kInvonrd: return right_to_left;
    case forms::kInvprcg: return right_inside;
    case forms::kInvpcnt: return number_and_required_text;
    case forms::kInvptax: return day_first_date;
    default: return data::screen_fields(screen);
  }
}

void expect_cursor_at(FormRig& rig, int row, int column) {
  // Row and column are captured by value because the check runs later, inside run_form, when this
  // function has already returned.
  rig.backend.check([row, column](const Video& v) {
    EXPECT_EQ(v.cursor_row(), row);
    EXPECT_EQ(v.cursor_column(), column);
  });
}

// MQINVCGE with a valid description, so that the form may end.
struct ItemForm : FormRig {
  ItemForm() { bindings.text(forms::kMqinvcge, 2) = "WIDGET"; }
};

TEST(FormLoop, MovesBetweenTheItemFormsFields) {
  const platform::Key tab = keys::kTab;
  // Each row's keys start from field 2, the description at row 6, column 16. One Tab leads to row
  // 6, column 50, a second to on_hand at row 8, column 16, and a third to unit_cost. A move lands
  // on the first column of the new field: after three Rights, Down still arrives at column 16, not
  // 19.
  const struct {
    const char* what;
    std::vector<platform::Key> keys;
    int row, column;
  } cases[] = {
      {"starts on the first editable field", {}, 6, 16},
      {"Up from description: item_no is display only", {keys::kUp}, 6, 16},
      {"Left on the first field", {keys::kLeft}, 6, 16},
      {"Tab", {tab}, 6, 50},
      {"Ctrl-Right", {keys::kCtrlRight}, 6, 50},
      {"Enter", {keys::kEnter}, 6, 50},
      {"Shift-Tab back", {tab, keys::kShiftTab}, 6, 16},
      {"Backspace back", {tab, keys::kBackspace}, 6, 16},
      {"Ctrl-Left back", {tab, tab, keys::kCtrlLeft}, 6, 50},
      {"Tab to the next row", {tab, tab}, 8, 16},
      {"Up from on_order goes to price", {tab, tab, tab, tab, tab, tab, tab, keys::kUp}, 8, 68},
      {"PgUp like Up", {tab, tab, tab, tab, tab, tab, tab, keys::kPgUp}, 8, 68},
      {"Down from unit_cost goes to minimum", {tab, tab, tab, keys::kDown}, 10, 43},
      {"PgDn like Down", {tab, tab, tab, keys::kPgDn}, 10, 43},
      {"Down from description", {keys::kDown}, 8, 16},
      {"Down from the cursor's column", {keys::kRight, keys::kRight, keys::kRight, keys::kDown}, 8, 16},
      {"F1 stays", {keys::kF1}, 6, 16},
      {"Ctrl-End to the last field", {keys::kCtrlEnd}, 21, 67},
      {"Ctrl-PgDn to the last field", {keys::kCtrlPgDn}, 21, 67},
      {"Ctrl-Home walks to the first editable field", {tab, tab, keys::kCtrlHome}, 6, 16},
      {"Ctrl-PgUp", {keys::kCtrlEnd, keys::kCtrlPgUp}, 6, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ItemForm rig;
    for (const auto& key : c.keys) rig.backend.press(key);
    expect_cursor_at(rig, c.row, c.column);
    // Esc ends the form from whichever field the row's keys have reached, so one ending serves all
    // rows.
    rig.backend.press(keys::kEsc);
    EXPECT_EQ(rig.engine.run_form(forms::kMqinvcge), keys::kEsc);
  }
}

// Up weighs how far the current field reaches; Down does not.
TEST(FormLoop, UpAndDownDifferWhenFieldsLieEachSideOfTheCursor) {
  // The current field covers columns 20 to 39. Going up, a field at column 50 starts past 39 and
  // gives way to the one at column 10, while a field at column 22 starts inside and is kept. Going
  // down, the field at column 50 is kept although it too starts past 39.
  const struct {
    const char* what;
    int screen;
    platform::Key key;
    int row, column;
  } cases[] = {
      {"Up takes the left field: the right one starts past the current field", forms::kInvonrd, keys::kUp, 5, 10},
      {"Up keeps the right field starting inside the current one", forms::kInvprcg, keys::kUp, 5, 22},
      {"Down keeps the field found first", forms::kInvonrd, keys::kDown, 9, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FormRig rig(odd_fields);
    rig.backend.press(keys::kTab);  // from field 1 to field 3, row 7
    expect_cursor_at(rig, 7, 20);
    rig.backend.press(c.key);
    expect_cursor_at(rig, c.row, c.column);
    rig.backend.press(keys::kEsc);
    rig.engine.run_form(c.screen);
  }
}

TEST(FormLoop, SalesEntryStartsOnTheQuantity) {
  FormRig rig;
  rig.bindings.number(forms::kSalins, 2) = 2.34567;  // on_hand, display only
  rig.bindings.number(forms::kSalins, 5) = 1.5;
  expect_cursor_at(rig, 17, 49);
  rig.backend.press(keys::kEsc);
  EXPECT_EQ(rig.engine.run_form(forms::kSalins), keys::kEsc);
  // Stepped over as display only, like a field never reached: kept in full.
  EXPECT_EQ(rig.bindings.number(forms::kSalins, 2), 2.34567);
  // The decimals are cut, not rounded: 2.34567 shows as 2.34, where rounding would give 2.35. The
  // bound number does not take over the shortened text.
  EXPECT_EQ(rig.text_at(9, 48, 11), "       2.34");
  EXPECT_EQ(rig.text_at(17, 49, 10), "      1.50");
}

TEST(FormLoop, OnlyEnterEndsTheFormFromTheLastField) {
  const struct {
    platform::Key key;
    bool ends;
  } cases[] = {{keys::kEnter, true},      {keys::kTab, false},  {keys::kRight, false},
               {keys::kCtrlRight, false}, {keys::kDown, false}, {keys::kF1, false},
               {keys::kF2, true},         {keys::kF9, true},    {keys::kF10, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.key));
    ItemForm rig;
    rig.backend.press(keys::kCtrlEnd);
    rig.backend.press(c.key);
    // A key that does not end the form needs another one that does, or run_form would go on
    // waiting for input. Right is the one key here that moves the cursor, from column 67 to 68
    // within the field.
    if (!c.ends) {
      expect_cursor_at(rig, 21, c.key == keys::kRight ? 68 : 67);
      rig.backend.press(keys::kF8);
    }
    EXPECT_EQ(rig.engine.run_form(forms::kMqinvcge), c.ends ? c.key : keys::kF8);
  }
}

TEST(FormLoop, NumbersPassedThroughKeepTheirValueAndTypedOnesTakeTheirText) {
  ItemForm rig;
  rig.bindings.number(forms::kMqinvcge, 5) = 2.34567;  // unit_cost
  rig.bindings.number(forms::kMqinvcge, 6) = 9.87654;  // price
  rig.bindings.number(forms::kMqinvcge, 8) = 1.005;    // minimum, never reached
  rig.backend.press(keys::kTab);
  rig.backend.press(keys::kTab);
  rig.backend.press(keys::kTab);  // on unit_cost
  rig.backend.press(keys::kTab);
  rig.backend.type("12.5");  // on price
  // Enter matters here. Price shows 9.876, so after "12." the old decimals still follow, and the 5
  // makes it 12.576. Enter cuts the value at the cursor and leaves 12.5; Tab would keep the
  // remaining decimals.
  rig.backend.press(keys::kEnter);
  rig.backend.press(keys::kEsc);
  rig.engine.run_form(forms::kMqinvcge);
  // Compared exactly, since a number that was only passed through must not be read back from its
  // shortened text, which would give 2.345.
  EXPECT_EQ(rig.bindings.number(forms::kMqinvcge, 5), 2.34567);
  EXPECT_DOUBLE_EQ(rig.bindings.number(forms::kMqinvcge, 6), 12.5);
  EXPECT_EQ(rig.bindings.number(forms::kMqinvcge, 8), 1.005);
  EXPECT_EQ(rig.bindings.text(forms::kMqinvcge, 2), "WIDGET");
}

// What the operator changed, as the saves of the program need it: a field
// whose text differs at the end from what it showed when the form opened.
TEST(FormLoop, ChangedItemsAreTheFieldsWhoseTextTheOperatorChanged) {
  ItemForm rig;
  rig.bindings.number(forms::kMqinvcge, 4) = 10;       // on_hand, typed again as it stood
  rig.bindings.number(forms::kMqinvcge, 5) = 2.34567;  // unit_cost, passed over
  rig.bindings.number(forms::kMqinvcge, 6) = 9.87654;  // price, typed anew
  rig.backend.type("NEW");                             // description
  rig.backend.press(keys::kTab);
  rig.backend.press(keys::kTab);
  // Typed over the leading blanks this reads "10   10.00" for a moment. The value ends at the
  // blank, so the field shows 10.00 again when left, the same text as at the start, and does not
  // count as changed.
  rig.backend.type("10");
  rig.backend.press(keys::kTab);
  rig.backend.press(keys::kTab);
  rig.backend.type("12.5");
  rig.backend.press(keys::kEsc);
  rig.engine.run_form(forms::kMqinvcge);
  // The expected items stand in field order. Description counts because "NEW" typed over "WIDGET"
  // leaves "NEWGET".
  const std::vector<forms::BoundItem> expected = {rig.bindings.bound_item(forms::kMqinvcge, 2),
                                                  rig.bindings.bound_item(forms::kMqinvcge, 6)};
  EXPECT_EQ(rig.engine.changed_items(), expected);

  // A form left as it opened changed nothing.
  rig.backend.press(keys::kEsc);
  rig.engine.run_form(forms::kMqinvcge);
  // The list belongs to the latest run: a second run without typing must not still report the
  // items of the first.
  EXPECT_TRUE(rig.engine.changed_items().empty());
}

TEST(FormLoop, EscStoresTheTypedValueAndEndsAtOnce) {
  const platform::Key enders[] = {keys::kEsc, keys::kF8};
  for (const auto& ender : enders) {
    FormRig rig;
    rig.bindings.text(forms::kMqinvcge, 2) = "WIDGET";
    rig.backend.type("NEW");
    rig.backend.press(ender);
    EXPECT_EQ(rig.engine.run_form(forms::kMqinvcge), ender);
    EXPECT_EQ(rig.bindings.text(forms::kMqinvcge, 2), "NEWGET");
    // No validation ran: the required unit price of a sale would have stopped it.
    FormRig sale;
    sale.backend.press(ender);
    EXPECT_EQ(sale.engine.run_form(forms::kSalins), ender);
    // A refusal message sounds a 500 tone, so none at all shows that no field was refused on the
    // way out.
    EXPECT_EQ(sale.tones_of(500).size(), 0u);
  }
}

// The form returns the Esc pressed at the prompt, not the F10 that asked for the ending, so the
// caller sees an abort. The prompt's 58 characters start at column (80 - 58) / 2 + 1 = 12, which
// leaves columns 1 to 11 blank.
TEST(FormLoop, F10WithAnInvalidFieldAsksAndEscAborts) {
  FormRig rig;  // the sale's unit price is required and 0
  rig.backend.press(keys::kF10);
  rig.backend.check([](const Video& v) {
    EXPECT_EQ(shown(v, 25, 12, static_cast<int>(kPrompt.size())), kPrompt);
    EXPECT_EQ(shown(v, 25, 1, 11), std::string(11, ' '));
  });
  rig.backend.press(keys::kEsc);
  EXPECT_EQ(rig.engine.run_form(forms::kSalins), keys::kEsc);
  EXPECT_EQ(rig.text_at(25, 1, 80), std::string(80, ' '));
  EXPECT_FALSE(rig.engine.state().error_flag);
}

TEST(FormLoop, AnyOtherKeyAtThePromptReturnsToTheFieldAndIsConsumed) {
  FormRig rig;
  rig.bindings.text(forms::kSalins, 7) = "REF";
  rig.backend.press(keys::kF10);
  // Had this key reached the field, it would have been refused there and its own message would
  // stand on row 25 in place of the required-value text.
  rig.backend.type("x");  // at the prompt
  expect_cursor_at(rig, 18, 49);
  rig.backend.check([](const Video& v) {
    EXPECT_EQ(shown(v, 25, 20, static_cast<int>(kRequired.size())), kRequired);
    EXPECT_EQ(shown(v, 18, 49, 10), "     0.000");
  });
  rig.backend.type("7");
  rig.backend.press(keys::kEnter);  // unit price 7, on to the reference
  expect_cursor_at(rig, 19, 39);
  rig.backend.press(keys::kEnter);  // past the last field: the form ends
  EXPECT_EQ(rig.engine.run_form(forms::kSalins), keys::kEnter);
  EXPECT_DOUBLE_EQ(rig.bindings.number(forms::kSalins, 6), 7);
  EXPECT_EQ(rig.bindings.text(forms::kSalins, 7), "REF");
}

// F10 is not swallowed by the prompt as "x" is: the form is validated again and the prompt
// returns. If the second F10 had only led back to the field, row 25 would show the required-value
// text instead.
TEST(FormLoop, F10AgainAtThePromptAsksAgain) {
  FormRig rig;
  rig.backend.press(keys::kF10);
  rig.backend.press(keys::kF10);
  rig.backend.check([](const Video& v) { EXPECT_EQ(shown(v, 25, 12, static_cast<int>(kPrompt.size())), kPrompt); });
  rig.backend.press(keys::kEsc);
  EXPECT_EQ(rig.engine.run_form(forms::kSalins), keys::kEsc);
}

TEST(FormLoop, OtherEndingKeysReturnToTheInvalidFieldWithoutThePrompt) {
  FormRig rig;
  rig.backend.press(keys::kF5);
  // Entry starts on the quantity in row 17, so the cursor in row 18 shows that validation moved it
  // to the unit price.
  expect_cursor_at(rig, 18, 49);
  rig.backend.check([](const Video& v) { EXPECT_EQ(shown(v, 25, 20, static_cast<int>(kRequired.size())), kRequired); });
  rig.backend.press(keys::kEsc);
  EXPECT_EQ(rig.engine.run_form(forms::kSalins), keys::kEsc);
}

TEST(FormLoop, RequiredMenuChoiceOfZeroIsRefused) {
  FormRig rig;
  // A number of 0 counts as no input in a required field. The menu's only field is also its last,
  // so Enter would end the form if the value were accepted.
  rig.backend.press(keys::kEnter);
  rig.backend.check([](const Video& v) {
    EXPECT_EQ(shown(v, 25, 20, static_cast<int>(kRequired.size())), kRequired);
    EXPECT_EQ(v.cursor_row(), 20);
    EXPECT_EQ(v.cursor_column(), 42);
  });
  rig.backend.type("3");
  // The 3 typed over the blank shows "30", and Enter cuts it to 3 at the cursor.
  rig.backend.press(keys::kEnter);
  EXPECT_EQ(rig.engine.run_form(forms::kInvmain), keys::kEnter);
  EXPECT_EQ(rig.bindings.integer(forms::kInvmain, 1), 3);
  EXPECT_EQ(rig.tones_of(500).size(), 1u);
}

// In a field without decimals the point cuts the value and leaves the field, turning "40" into 4.
// On the last field this ends the form as Enter does, and the caller gets "." as the ending key.
TEST(FormLoop, PointLeavingAMenuChoiceEndsTheForm) {
  FormRig rig;
  rig.backend.type("4.");
  EXPECT_EQ(rig.engine.run_form(forms::kInvmain), ".");
  EXPECT_EQ(rig.bindings.integer(forms::kInvmain, 1), 4);
}

// A one-space preset is not empty; the editor makes it empty once visited.
TEST(FormLoop, RequiredTextPresetToOneSpace) {
  FormRig visited;
  visited.bindings.text(forms::kInvitem, 1) = " ";
  visited.backend.press(keys::kEnter);
  visited.backend.check(
      [](const Video& v) { EXPECT_EQ(shown(v, 25, 20, static_cast<int>(kRequired.size())), kRequired); });
  visited.backend.press(keys::kEsc);
  EXPECT_EQ(visited.engine.run_form(forms::kInvitem), keys::kEsc);
  EXPECT_EQ(visited.bindings.text(forms::kInvitem, 1), "");

  // F10 is pressed on field 1, so the editor never strips the blank from field 2. Validation sees
  // one character, takes the required text as filled in and lets the form end with the blank still
  // stored.
  FormRig never_visited(odd_fields);
  never_visited.bindings.text(forms::kInvpcnt, 2) = " ";
  never_visited.backend.press(keys::kF10);
  EXPECT_EQ(never_visited.engine.run_form(forms::kInvpcnt), keys::kF10);
  EXPECT_EQ(never_visited.bindings.text(forms::kInvpcnt, 2), " ");
}

TEST(FormLoop, DateFieldsAreCheckedWhenLeft) {
  // These dates are day first, so "01/13/87" fails on month 13. An empty required date gets the
  // required-value text, not a date message.
  const struct {
    std::string typed;
    std::string_view message;  // empty: the date passes
    int column;
  } cases[] = {
      {"31/12/87", "", 0},
      {"29/02/84", "", 0},
      {"29/02/00", "Invalid DAY in date entered.  Please re-enter.", 18},
      {"01/13/87", "Invalid MONTH in date entered. Please re-enter.", 17},
      {"", kRequired, 20},  // the empty date of a required field
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    FormRig rig(odd_fields);
    for (char ch : c.typed) {
      // The slashes are literals of the picture and the cursor steps over them, so only the digits
      // are typed.
      if (ch != '/') rig.backend.type(std::string(1, ch));
    }
    rig.backend.press(keys::kEnter);
    if (c.message.empty()) {
      EXPECT_EQ(rig.engine.run_form(forms::kInvptax), keys::kEnter);
      EXPECT_EQ(rig.bindings.text(forms::kInvptax, 1), c.typed);
    } else {
      const std::string message(c.message);
      const int column = c.column;
      rig.backend.check([message, column](const Video& v) {
        EXPECT_EQ(shown(v, 25, column, static_cast<int>(message.size())), message);
        EXPECT_EQ(v.cursor_row(), 14);
        EXPECT_EQ(v.cursor_column(), 43);  // the field's first column
      });
      rig.backend.press(keys::kEsc);
      EXPECT_EQ(rig.engine.run_form(forms::kInvptax), keys::kEsc);
    }
  }
}

TEST(FormLoop, FormWithoutEditableFieldsWaitsForAnyKey) {
  FormRig rig(odd_fields);
  rig.bindings.integer(forms::kInvmain, 1) = 7;
  rig.backend.check([](const Video& v) {
    EXPECT_EQ(shown(v, 25, 25, 31), " Press any key for next screen ");
    EXPECT_EQ(shown(v, 20, 42, 2), " 7");
    EXPECT_FALSE(v.cursor_visible());
  });
  rig.backend.press(keys::kF3);
  EXPECT_EQ(rig.engine.run_form(forms::kInvmain), keys::kF3);
  EXPECT_EQ(rig.text_at(25, 1, 80), std::string(80, ' '));
  EXPECT_FALSE(rig.engine.state().error_flag);
  // One read proves that the key which dismisses the message is also the key returned, with no
  // second key asked for.
  EXPECT_EQ(rig.backend.reads(), 1);
}

TEST(FormLoop, HiddenFieldIsEditedButNeverShown) {
  FormRig rig(odd_fields);
  rig.bindings.text(forms::kInvmenu, 1) = "OLD";
  rig.backend.type("new");
  // The blanks are checked while the typed text is in the field and again after the form has
  // ended; the attribute must stay 0x07 as well, so that no field colour gives the place away.
  rig.backend.check([](const Video& v) { EXPECT_EQ(shown(v, 21, 41, 5), "     "); });
  rig.backend.press(keys::kEnter);
  EXPECT_EQ(rig.engine.run_form(forms::kInvmenu), keys::kEnter);
  EXPECT_EQ(rig.bindings.text(forms::kInvmenu, 1), "new");
  EXPECT_EQ(rig.text_at(21, 41, 5), "     ");
  EXPECT_EQ(rig.attr_at(21, 41), 0x07);
}

TEST(FormLoop, PresetRunsOnEveryEntryBeforeTheFieldsAreShown) {
  FormRig rig;
  // Filling in the phone on every entry overwrites what the binding held. The "changed" set
  // between the two runs must therefore be gone from the screen, which also shows that the preset
  // comes before the fields are drawn.
  rig.bindings.on_preset = [&rig](int screen) {
    if (screen == forms::kSuplins) rig.bindings.text(screen, 5) = "(000)000-0000";
  };
  rig.bindings.text(forms::kSuplins, 2) = "ACME";
  rig.backend.press(keys::kEsc);
  rig.backend.press(keys::kEsc);
  rig.engine.run_form(forms::kSuplins);
  rig.bindings.text(forms::kSuplins, 5) = "changed";
  rig.engine.run_form(forms::kSuplins);
  EXPECT_EQ(rig.bindings.presets(forms::kSuplins), 2);
  EXPECT_EQ(rig.text_at(17, 30, 13), "(000)000-0000");
  EXPECT_EQ(rig.attr_at(17, 30), 0x70);
  EXPECT_EQ(rig.text_at(11, 30, 30), "ACME" + std::string(26, ' '));
}

TEST(FormLoop, FieldsAreShownInTheirColoursWhenTheFormIsEntered) {
  ItemForm rig;
  rig.bindings.text(forms::kMqinvcge, 1) = "A-100";
  rig.bindings.number(forms::kMqinvcge, 4) = 12.5;
  rig.bindings.number(forms::kMqinvcge, 14) = -3;
  rig.bindings.text(forms::kMqinvcge, 11) = "S1";
  rig.backend.press(keys::kEsc);
  rig.engine.run_form(forms::kMqinvcge);
  EXPECT_EQ(rig.text_at(4, 39, 12), "A-100       ");
  // 0x30 is the colour of a display-only field such as the item number; the editable price below
  // has 0x70.
  EXPECT_EQ(rig.attr_at(4, 39), 0x30);
  EXPECT_EQ(rig.text_at(8, 16, 10), "     12.50");
  EXPECT_EQ(rig.text_at(17, 67, 11), "      -3.00");
  EXPECT_EQ(rig.text_at(12, 43, 5), "S1   ");
  EXPECT_EQ(rig.text_at(8, 68, 10), "     0.000");
  EXPECT_EQ(rig.attr_at(8, 68), 0x70);
}

TEST(FormLoop, UnknownPictureCharacterEndsTheProgram) {
  FormRig rig(odd_fields);
  rig.backend.type("q");
  // The exception leaves run_form, but the rig outlives it, so the screen can still be examined.
  // The text stands at the field's own position, with the offending picture character in it, and
  // the cursor is left at the start of the next row.
  EXPECT_THROW(rig.engine.run_form(forms::kInvitem), std::logic_error);
  EXPECT_EQ(rig.text_at(12, 43, 29), "EDIT PICTURE TYPE Z NOT FOUND");
  EXPECT_EQ(rig.video().cursor_row(), 13);
  EXPECT_EQ(rig.video().cursor_column(), 1);
}

}  // namespace
}  // namespace inv::test
