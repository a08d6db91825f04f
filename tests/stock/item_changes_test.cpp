// On-order entries, price changes and sales-to-date changes: their screens,
// the item-number lookup, each form's key rules and what is written back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/scenario.h"

namespace inv::test {
namespace {

using data::ItemRecord;
using platform::Key;

// Tests tell which screen the program is waiting on by where its cursor rests; the name is what
// they compare.
struct Place {
  const char* name;
  int row, column;
};
// Price changes and sales-to-date changes ask for the number at the same spot, so "change number"
// alone does not tell the two apart. Each position must appear once, since the first match wins.
const Place kPlaces[] = {{"on-order number", 13, 44}, {"change number", 9, 39}, {"on-order form", 18, 47},
                         {"price form", 17, 45},      {"sales form", 15, 44},   {"main menu", 20, 42},
                         {"inventory menu", 21, 41},  {"message box", 22, 55}};

// A position outside the table comes back as its coordinates, such as "row 5 column 10", so a
// failed comparison shows where the cursor really was.
std::string place(const platform::Video& video) {
  for (const Place& p : kPlaces) {
    if (video.cursor_row() == p.row && video.cursor_column() == p.column) return p.name;
  }
  return "row " + std::to_string(video.cursor_row()) + " column " + std::to_string(video.cursor_column());
}

// The check keeps a reference and fills it while run() plays the script, so the string must
// outlive the run and is read only afterwards. It stays as it was if the script never gets this
// far.
void note_place(Scenario& scenario, std::string& where) {
  scenario.keys().check([&where](const platform::Video& video) { where = place(video); });
}

enum class Screen { kOnOrder, kPrice, kSalesToDate };

const char* name_of(Screen screen) {
  switch (screen) {
    case Screen::kOnOrder: return "on-order entries";
    case Screen::kPrice: return "price changes";
    case Screen::kSalesToDate: return "sales-to-date changes";
  }
  return "";
}

// On-order entries hang directly off the main menu, the other two off the inventory menu behind
// choice 3. The tests' expected places after leaving follow from this: "main menu" for the first,
// "inventory menu" for the others.
void open(Scenario& scenario, Screen screen) {
  switch (screen) {
    case Screen::kOnOrder: scenario.enter("5"); break;
    case Screen::kPrice: scenario.enter("3").enter("2"); break;
    case Screen::kSalesToDate: scenario.enter("3").enter("4"); break;
  }
}

const Screen kAllScreens[] = {Screen::kOnOrder, Screen::kPrice, Screen::kSalesToDate};

// An item whose figures are not all shown exactly by the forms' pictures, so
// that a field written back by mistake shows.
ItemRecord stored_item(std::string number = "AB1") {
  ItemRecord record = item(std::move(number), "HEX BOLTS");
  record.unit = "BOX";
  record.location = "AISLE 3";
  record.price = 4.5;
  record.unit_cost = 2.34567;
  record.minimum = 5.555;
  record.period_sales_amount = 10.0 / 3.0;
  record.supplier_1 = "s9";
  record.on_hand = 17.125;
  record.on_order = 20;
  record.last_cost = 2.71828;
  record.to_date_sales_qty = 30;
  record.to_date_sales_amount = 150.25;
  return record;
}

// Each script ends at the item-number prompt, so the screen left after run() is the freshly drawn
// one, and its cells can be examined directly.
TEST(ItemChangeScreens, AreDrawnWithTheirBoxesTextsAndColours) {
  constexpr std::uint8_t kBrownOnBlack = platform::attribute(6, 0);
  constexpr std::uint8_t kGreenOnBlack = platform::attribute(2, 0);
  constexpr std::uint8_t kCyanOnBlack = platform::attribute(3, 0);
  struct Label {
    int row, column;
    std::string text;
    std::uint8_t colors;
  };
  struct Case {
    Screen screen;
    int top, left, width;  // the upper of the two joined boxes
    std::uint8_t frame;
    std::vector<Label> labels;
    const char* prompt_place;
  };
  const Case cases[] = {
      {Screen::kOnOrder,
       10,
       22,
       36,
       kBrownOnBlack,
       {{11, 32, "ON ORDER ENTRIES", kGreenOnBlack},
        {13, 24, "Inventory Item No.", kBrownOnBlack},
        {17, 35, "F10 = Menu", kBrownOnBlack}},
       "on-order number"},
      {Screen::kPrice,
       6,
       26,
       27,
       kCyanOnBlack,
       {{7, 28, "INVENTORY PRICE CHANGES", kBrownOnBlack},
        {9, 29, "Item No.", kCyanOnBlack},
        {21, 34, "F10 = MENU", kCyanOnBlack}},
       "change number"},
      {Screen::kSalesToDate,
       6,
       26,
       27,
       kCyanOnBlack,
       {{7, 29, "SALES TO DATE CHANGES", kBrownOnBlack},
        {9, 29, "Item No.", kCyanOnBlack},
        {22, 34, "F10 = MENU", kCyanOnBlack}},
       "change number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(name_of(c.screen));
    WorkDir dir;
    Scenario scenario(dir);
    open(scenario, c.screen);
    std::string where;
    note_place(scenario, where);
    scenario.run();
    EXPECT_EQ(where, c.prompt_place);
    const platform::Video& video = scenario.screen();
    // The width counts both edges: the on-order box starts at column 22 and is 36 wide, so its
    // right edge is column 22 + 36 - 1 = 57.
    const int right = c.left + c.width - 1;
    // Samples of the frame rather than all of it. The two boxes share the edge at top + 2 and end
    // at top + 4: for on-order entries that is rows 10, 12 and 14, with the title on row 11 and
    // the prompt on row 13 between them.
    const struct {
      int row, column;
      std::uint8_t ch;
    } frame[] = {{c.top, c.left, 0xC9},     {c.top, right, 0xBB},     {c.top + 1, c.left, 0xBA},
                 {c.top + 2, c.left, 0xCC}, {c.top + 2, right, 0xB9}, {c.top + 3, right, 0xBA},
                 {c.top + 4, c.left, 0xC8}, {c.top + 4, right, 0xBC}, {c.top + 4, c.left + 1, 0xCD}};
    for (const auto& cell : frame) {
      SCOPED_TRACE("frame cell row " + std::to_string(cell.row) + " column " + std::to_string(cell.column));
      EXPECT_EQ(video.char_at(cell.row, cell.column), cell.ch);
      EXPECT_EQ(video.attr_at(cell.row, cell.column), c.frame);
    }
    for (const Label& label : c.labels) {
      EXPECT_EQ(scenario.text_at(label.row, label.column, static_cast<int>(label.text.size())), label.text);
      // Only the label's first character is checked for colour; the text is compared over its
      // whole length.
      EXPECT_EQ(video.attr_at(label.row, label.column), label.colors) << label.text;
    }
    // The screen was cleared to white on black first.
    EXPECT_EQ(scenario.row(1), std::string(80, ' '));
    // Opposite corners of the screen, both outside the boxes, still carry the colours of the
    // clearing.
    EXPECT_EQ(video.attr_at(1, 1), platform::attribute(7, 0));
    EXPECT_EQ(video.attr_at(25, 80), platform::attribute(7, 0));
  }
}

// The stored number is AB1 and the typed one ab1. Reaching the form proves the lookup, and the
// number shown there must be the capital form, filled out with blanks to 12 columns.
TEST(ItemChangeScreens, FindItemsTypedInLowerCase) {
  struct Case {
    Screen screen;
    int row, column;  // where the form shows the item number
    const char* form;
  };
  const Case cases[] = {{Screen::kOnOrder, 10, 41, "on-order form"},
                        {Screen::kPrice, 9, 39, "price form"},
                        {Screen::kSalesToDate, 9, 38, "sales form"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(name_of(c.screen));
    WorkDir dir;
    insert_records<ItemRecord>(dir, {stored_item("AB1")});
    Scenario scenario(dir);
    open(scenario, c.screen);
    scenario.enter("ab1");
    std::string where;
    note_place(scenario, where);
    scenario.run();
    EXPECT_EQ(where, c.form);
    EXPECT_EQ(scenario.text_at(c.row, c.column, 12), "AB1         ");
  }
}

// The script looks twice: once while the message box is up, and once after Enter has acknowledged
// it. The second look tells the screens apart, because the on-order prompt comes back with the
// message still standing and the others come back without it.
TEST(ItemChangeScreens, UnknownNumberShowsTheScreensMessageAndAsksAgain) {
  struct Case {
    Screen screen;
    std::string message;
    bool box_stays;  // asked again without drawing the screen again
    const char* prompt_place;
  };
  const Case cases[] = {{Screen::kOnOrder, "ITEM NUMBER NOT FOUND!", true, "on-order number"},
                        {Screen::kPrice, "RECORD NOT FOUND!", false, "change number"},
                        {Screen::kSalesToDate, "RECORD NOT FOUND!", false, "change number"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(name_of(c.screen));
    WorkDir dir;
    insert_records<ItemRecord>(dir, {stored_item("AB1")});
    Scenario scenario(dir);
    open(scenario, c.screen);
    scenario.enter("AB2");
    std::string box;
    // All 30 columns are compared with the padded message, so leftover characters behind a short
    // text such as RECORD NOT FOUND! would fail the test.
    scenario.keys().check([&](const platform::Video& video) { box = screen_text(video, 21, 26, 30); });
    scenario.press(keys::kEnter);
    std::string where;
    bool box_after = false;
    scenario.keys().check([&](const platform::Video& video) {
      where = place(video);
      box_after = screen_shows(video, c.message);
    });
    scenario.run();
    EXPECT_EQ(box, data::fit(c.message, 30));
    EXPECT_EQ(where, c.prompt_place);
    EXPECT_EQ(box_after, c.box_stays);
    EXPECT_EQ(scenario.beeps(), 1) << "the message box beeps";
    EXPECT_EQ(read_records<ItemRecord>(dir).at(0).on_order, 20) << "nothing is written";
  }
}

// No items are stored, as neither an empty number nor a leaving key needs one. The single beep
// expected over the whole script covers both halves: Enter on the empty field beeps, and the key
// that leaves does not.
TEST(ItemChangeScreens, EmptyNumberBeepsAndFunctionKeysLeave) {
  struct Case {
    Screen screen;
    const char* prompt_place;
    const char* menu;
  };
  const Case cases[] = {{Screen::kOnOrder, "on-order number", "main menu"},
                        {Screen::kPrice, "change number", "inventory menu"},
                        {Screen::kSalesToDate, "change number", "inventory menu"}};
  for (const Case& c : cases) {
    for (const Key& leave : {keys::kF10, keys::kF4, keys::kF8}) {
      // The second element of a key holds its scan code, which is what tells the function keys
      // apart in the trace.
      SCOPED_TRACE(std::string(name_of(c.screen)) + " left with scan code " + std::to_string(leave[1]));
      WorkDir dir;
      Scenario scenario(dir);
      open(scenario, c.screen);
      scenario.press(keys::kEnter);
      std::string asked_again, left_to;
      note_place(scenario, asked_again);
      scenario.press(leave);
      note_place(scenario, left_to);
      scenario.run();
      EXPECT_EQ(scenario.beeps(), 1);
      EXPECT_EQ(asked_again, c.prompt_place);
      EXPECT_EQ(left_to, c.menu);
    }
  }
}

TEST(OnOrderEntries, AddTheQuantityEachTime) {
  WorkDir dir;
  insert_records<ItemRecord>(dir, {stored_item("AB1")});
  Scenario scenario(dir);
  open(scenario, Screen::kOnOrder);
  // The form shows the quantity on order as stored; each visit adds to it.
  std::vector<std::string> shown;
  std::string where;
  // Each look comes before the quantity is entered, so it shows the result of the visit before:
  // 20, then 20 + 5 = 25, then 25 + 5 = 30. The last sum, 30 - 12.5 = 17.5, is never shown and is
  // checked in the file. The screen is opened once only, since a save returns to the prompt.
  for (const char* quantity : {"5", "5", "-12.5"}) {
    scenario.enter("ab1");
    scenario.keys().check([&](const platform::Video& video) { shown.push_back(screen_text(video, 15, 47, 10)); });
    scenario.enter(quantity);
    note_place(scenario, where);
  }
  scenario.run();
  EXPECT_EQ(shown, (std::vector<std::string>{"     20.00", "     25.00", "     30.00"}));
  EXPECT_EQ(where, "on-order number") << "the screen is drawn again after a save";
  EXPECT_DOUBLE_EQ(read_records<ItemRecord>(dir).at(0).on_order, 17.5) << "a negative quantity reduces it";
}

// The 5 is typed but not entered, so the key under test alone decides its fate. A saving key gives
// 20 + 5 = 25, an abandoning one leaves 20. F10 abandons too, and is the one key here that goes on
// to the menu.
TEST(OnOrderEntries, FormEndings) {
  struct Case {
    const char* name;
    Key key;
    double on_order;
    const char* then;
  };
  const Case cases[] = {{"F10", keys::kF10, 20, "main menu"},     {"Esc", keys::kEsc, 20, "on-order number"},
                        {"F4", keys::kF4, 20, "on-order number"}, {"F8", keys::kF8, 20, "on-order number"},
                        {"F6", keys::kF6, 25, "on-order number"}, {"Enter", keys::kEnter, 25, "on-order number"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    insert_records<ItemRecord>(dir, {stored_item("AB1")});
    Scenario scenario(dir);
    open(scenario, Screen::kOnOrder);
    scenario.enter("AB1").type("5").press(c.key);
    std::string where;
    note_place(scenario, where);
    scenario.run();
    EXPECT_EQ(where, c.then);
    EXPECT_DOUBLE_EQ(read_records<ItemRecord>(dir).at(0).on_order, c.on_order);
  }
}

// The keys do not mean the same as on the on-order form: F4 and F10 save the typed price here, and
// Esc goes out to the inventory menu instead of back to the prompt.
TEST(PriceChanges, F8AndEscAbandonEveryOtherEndingSaves) {
  struct Case {
    const char* name;
    Key key;
    double price;
    const char* then;
  };
  const Case cases[] = {{"F4", keys::kF4, 9.25, "change number"},       {"F10", keys::kF10, 9.25, "change number"},
                        {"Enter", keys::kEnter, 9.25, "change number"}, {"F6", keys::kF6, 9.25, "change number"},
                        {"F8", keys::kF8, 4.5, "change number"},        {"Esc", keys::kEsc, 4.5, "inventory menu"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    insert_records<ItemRecord>(dir, {stored_item("AB1")});
    Scenario scenario(dir);
    open(scenario, Screen::kPrice);
    scenario.enter("AB1");
    std::string old_price;
    // Read before anything is typed. The stored 4.5 appears with three decimals on row 15, apart
    // from the entry field on row 17 where the cursor waits.
    scenario.keys().check([&](const platform::Video& video) { old_price = screen_text(video, 15, 45, 10); });
    scenario.type("9.25").press(c.key);
    std::string where;
    note_place(scenario, where);
    scenario.run();
    EXPECT_EQ(old_price, "     4.500") << "the current price stays shown";
    EXPECT_EQ(where, c.then);
    EXPECT_DOUBLE_EQ(read_records<ItemRecord>(dir).at(0).price, c.price);
  }
}

// F4 abandons here although it saves on the price form, while F10 saves on both.
TEST(SalesToDateChanges, F4F8AndEscAbandonEveryOtherEndingSaves) {
  struct Case {
    const char* name;
    Key key;
    bool saved;
    const char* then;
  };
  const Case cases[] = {{"F10", keys::kF10, true, "change number"}, {"Enter", keys::kEnter, true, "change number"},
                        {"F6", keys::kF6, true, "change number"},   {"F4", keys::kF4, false, "change number"},
                        {"F8", keys::kF8, false, "change number"},  {"Esc", keys::kEsc, false, "inventory menu"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    insert_records<ItemRecord>(dir, {stored_item("AB1")});
    Scenario scenario(dir);
    open(scenario, Screen::kSalesToDate);
    // Enter after 41 only moves on to the amount; the key under test ends the form with the amount
    // still being typed.
    scenario.enter("AB1").enter("41").type("612.75").press(c.key);
    std::string where;
    note_place(scenario, where);
    scenario.run();
    EXPECT_EQ(where, c.then);
    const ItemRecord after = read_records<ItemRecord>(dir).at(0);
    // The two figures stand or fall together: an abandoned form must also drop the quantity that
    // was already entered.
    EXPECT_DOUBLE_EQ(after.to_date_sales_qty, c.saved ? 41 : 30);
    EXPECT_DOUBLE_EQ(after.to_date_sales_amount, c.saved ? 612.75 : 150.25);
  }
}

// A change writes its own figures into the record as read; every other byte
// stays, including figures the forms would round had they been written back.
TEST(ItemChangeScreens, UpdateChangesOnlyTheirOwnBytes) {
  struct Case {
    Screen screen;
    std::vector<std::string> typed;  // each followed by Enter
    // Sales to date owns 16 bytes because its quantity and amount are two neighbouring figures of
    // 8 bytes each. These offsets follow the stored record's layout and must move with it.
    std::size_t offset, length;      // the bytes the change owns
  };
  const Case cases[] = {{Screen::kOnOrder, {"5"}, 142, 8},
                        {Screen::kPrice, {"9.25"}, 55, 8},
                        {Screen::kSalesToDate, {"41", "612.5"}, 158, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(name_of(c.screen));
    WorkDir dir;
    // The second item differs from the first only in its number, so an update that reached the
    // wrong record would show in it.
    insert_records<ItemRecord>(dir, {stored_item("AB1"), stored_item("AB2")});
    const auto before = read_raw_records(dir, "MQINVMAS.DAT");
    Scenario scenario(dir);
    open(scenario, c.screen);
    scenario.enter("AB1");
    // The last Enter is the one that saves. Every typed value must alter the stored figure, as
    // 9.25 does against 4.5, or the check that the owned bytes changed would fail.
    for (const std::string& value : c.typed) scenario.enter(value);
    scenario.run();
    const auto after = read_raw_records(dir, "MQINVMAS.DAT");
    ASSERT_EQ(after.size(), 2u);
    EXPECT_NE(after[0].substr(c.offset, c.length), before[0].substr(c.offset, c.length)) << "the change is written";
    // The expected record is the old one with just the owned bytes taken from the new one, so any
    // difference left lies outside them. Whether the new figures are right is not decided here but
    // in the tests of the single screens.
    std::string expected = before[0];
    expected.replace(c.offset, c.length, after[0].substr(c.offset, c.length));
    EXPECT_EQ(after[0], expected);
    EXPECT_EQ(after[1], before[1]) << "the other item is untouched";
  }
}

}  // namespace
}  // namespace inv::test
