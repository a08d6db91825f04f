// Item entries: the item-number form, adding an item, changing and deleting
// one, and which form ending saves.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "stock/transaction_scripts.h"
#include "support/scenario.h"

namespace inv::test {
namespace {

using data::ItemRecord;
using platform::Key;

// Where the program waits, told by the cursor.
std::string place(const platform::Video& video) {
  struct Place {
    const char* name;
    int row, column;
  };
  // The cursor position at which each form or menu waits for its input. Two forms must not share a
  // position, since the first match is the one returned.
  const Place places[] = {
      {"item number", 12, 43}, {"item form", 6, 16}, {"inventory menu", 21, 41}, {"main menu", 20, 42}};
  for (const Place& p : places) {
    if (video.cursor_row() == p.row && video.cursor_column() == p.column) return p.name;
  }
  // A position outside the table comes back as numbers, so a failed expectation prints where the
  // cursor stood. With the delete question open, for example, no name would fit.
  return "row " + std::to_string(video.cursor_row()) + " column " + std::to_string(video.cursor_column());
}

// Main menu 3, then inventory menu 1.
void open_item_entries(Scenario& scenario) { scenario.enter("3").enter("1"); }

// Notes where the program waits when it next asks for a key.
void note_place(Scenario& scenario, std::string& where) {
  // The check takes its turn in the key script, behind the keys scripted so far. Call this after
  // the keys under test and before run(): `where` is filled during run(), through a reference, and
  // stays empty if the program never asks for another key.
  scenario.keys().check([&where](const platform::Video& video) { where = place(video); });
}

// The eight bytes of a double, lowest first on any machine, because they are shifted out of the
// bit pattern and not copied from memory. 12.5 is 0x4029000000000000 and gives six zero bytes,
// then 0x29 and 0x40.
std::string le_bytes(double value) {
  // The bit pattern is kept as it is; a numeric conversion would turn 12.5 into 12.
  const auto bits = std::bit_cast<std::uint64_t>(value);
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  return bytes;
}

// A stored item with figures every item form picture shows exactly.
ItemRecord stored_item() {
  ItemRecord record = item("AB-1", "RED BOLTS");
  record.unit = "BOX";
  record.location = "SHELF 4";
  record.price = 4.25;
  record.unit_cost = 3.5;
  record.minimum = 10;
  record.period_purchases_qty = 6;
  record.period_purchases_cost = 21;
  record.period_sales_qty = 2;
  record.period_sales_amount = 8.5;
  record.supplier_1 = "S1";
  record.supplier_2 = "S2";
  record.supplier_3 = "S3";
  record.on_hand = 40;
  record.period_cost_of_sales = 7;
  record.on_order = 12;
  record.last_cost = 3.75;
  // These two carry more decimals than the other figures, so that rounding anywhere on the way
  // through a save would show in an exact comparison.
  record.to_date_sales_qty = 123.456789;
  record.to_date_sales_amount = 9876.54321;
  return record;
}

TEST(ItemEntries, NewItemIsStoredAsTypedWithBothToDateFiguresZero) {
  WorkDir dir;
  Scenario scenario(dir);
  open_item_entries(scenario);
  scenario.enter("ab-1");
  // Fields 2 to 17 in order; field 18 is typed and the form ended with F10.
  for (const char* value : {"blue widget", "ea", "12.5", "3.25", "4.125", "Shelf A", "2", "6", "s1", "S2", "", "10",
                            "31.5", "3.15", "4", "16.5"}) {
    // The empty value passes the third supplier field with Enter alone, which must store blanks
    // there.
    scenario.enter(value);
  }
  // The last field is not confirmed with Enter, so F10 has to take the 13 still being typed as
  // well as save the form.
  scenario.type("13").press(keys::kF10);
  std::string where;
  note_place(scenario, where);
  scenario.run();
  EXPECT_EQ(where, "item number");

  const auto raw = read_raw_records(dir, "MQINVMAS.DAT");
  ASSERT_EQ(raw.size(), 1u);
  const std::string& bytes = raw[0];
  // Four texts of 12, 25, 3 and 15 bytes, seven figures of 8 from offset 55, three suppliers of 5
  // from 111, and six figures of 8 from 126 make 174. The offsets below follow from this layout.
  ASSERT_EQ(bytes.size(), 174u);
  EXPECT_EQ(bytes.substr(0, 12), "AB-1        ") << "the number is in capitals, blank-filled";
  EXPECT_EQ(bytes.substr(12, 25), "BLUE WIDGET              ") << "the description picture makes capitals";
  // Unlike the number and the description, the unit keeps the case it was typed in, and so do the
  // location and the suppliers.
  EXPECT_EQ(bytes.substr(37, 3), "ea ");
  EXPECT_EQ(bytes.substr(40, 15), "Shelf A        ");
  EXPECT_EQ(bytes.substr(111, 15), "s1   S2        ") << "an untouched supplier field is blanks";
  EXPECT_EQ(bytes.substr(126, 8), le_bytes(12.5)) << "on_hand";
  EXPECT_EQ(bytes.substr(158, 16), std::string(16, '\0')) << "both to-date figures are 0";

  const ItemRecord saved = read_records<ItemRecord>(dir).at(0);
  // The figures in the order they are typed on the form, with the text fields left out. The
  // expected values run beside them by index, so an entry added to one list needs its partner in
  // the other.
  const std::vector<std::pair<const char*, double>> figures = {{"on_hand", saved.on_hand},
                                                               {"unit_cost", saved.unit_cost},
                                                               {"price", saved.price},
                                                               {"minimum", saved.minimum},
                                                               {"on_order", saved.on_order},
                                                               {"period_purchases_qty", saved.period_purchases_qty},
                                                               {"period_purchases_cost", saved.period_purchases_cost},
                                                               {"last_cost", saved.last_cost},
                                                               {"period_sales_qty", saved.period_sales_qty},
                                                               {"period_sales_amount", saved.period_sales_amount},
                                                               {"period_cost_of_sales", saved.period_cost_of_sales}};
  const double expected[] = {12.5, 3.25, 4.125, 2, 6, 10, 31.5, 3.15, 4, 16.5, 13};
  for (std::size_t i = 0; i < figures.size(); ++i) {
    EXPECT_DOUBLE_EQ(figures[i].second, expected[i]) << figures[i].first;
  }
}

TEST(ItemEntries, LowerCaseNumberFindsTheStoredItem) {
  WorkDir dir;
  insert_records<ItemRecord>(dir, {stored_item()});
  Scenario scenario(dir);
  open_item_entries(scenario);
  scenario.enter("ab-1");
  std::string where;
  note_place(scenario, where);
  scenario.run();
  // A number not on file leads to the item form too, so the cursor alone does not show that the
  // item was found; the description read below does.
  EXPECT_EQ(where, "item form");
  EXPECT_EQ(scenario.text_at(4, 39, 12), "AB-1        ");
  EXPECT_EQ(scenario.text_at(6, 16, 25), "RED BOLTS                ") << "the stored record is shown";
  ASSERT_FALSE(scenario.tones().empty());
  EXPECT_EQ(scenario.tones().back(), (platform::Tone{1350, 0.25})) << "the found item is announced";
  // Looking an item up in lower case must not add a second record beside it.
  EXPECT_EQ(read_records<ItemRecord>(dir).size(), 1u);
}

// Keys that end a form, as typed after the description has been filled in.
struct Ending {
  const char* name;
  std::vector<Key> keys;
};

// The form is entered at field 2 and ends with field 18, so 17 Enters pass all its fields, the
// last of them going past the end. The first one closes the description, which is typed without an
// Enter.
std::vector<Key> enter_through_every_field() { return std::vector<Key>(17, keys::kEnter); }

TEST(ItemEntries, OnlyF10SavesANewItem) {
  struct Case {
    Ending ending;
    bool saved;
    // The name place() must give once the form has ended.
    const char* then;
  };
  // F4 goes straight back to the number form here, without the question it asks for a stored item,
  // because nothing is on file under N1. Esc is the one key that leaves for the menu.
  const Case cases[] = {
      {{"Enter past the last field", enter_through_every_field()}, false, "item number"},
      {{"F4", {keys::kF4}}, false, "item number"},
      {{"F8", {keys::kF8}}, false, "item number"},
      {{"F6", {keys::kF6}}, false, "item number"},
      {{"Esc", {keys::kEsc}}, false, "inventory menu"},
      {{"F10", {keys::kF10}}, true, "item number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending.name);
    WorkDir dir;
    Scenario scenario(dir);
    open_item_entries(scenario);
    // The description is left open, so that the ending key itself decides what becomes of the text
    // just typed.
    scenario.enter("N1").type("NUTS");
    for (const Key& key : c.ending.keys) scenario.press(key);
    std::string where;
    note_place(scenario, where);
    scenario.run();
    EXPECT_EQ(where, c.then);
    const auto items = read_records<ItemRecord>(dir);
    EXPECT_EQ(items.size(), c.saved ? 1u : 0u);
    // A failed EXPECT lets the test go on, so the first item is read only when there is one.
    if (c.saved && !items.empty()) {
      EXPECT_EQ(items[0].description, "NUTS" + std::string(21, ' '));
    }
  }
}

TEST(ItemEntries, OnlyF10SavesAChangeAndTheToDateFiguresStay) {
  struct Case {
    Ending ending;
    bool saved;
    const char* then;
  };
  // F4 is left out because on a stored item it waits for an answer; its cases have a test of their
  // own.
  const Case cases[] = {
      {{"Enter past the last field", enter_through_every_field()}, false, "item number"},
      {{"F8", {keys::kF8}}, false, "item number"},
      {{"F6", {keys::kF6}}, false, "item number"},
      {{"Esc", {keys::kEsc}}, false, "inventory menu"},
      // The unit, on hand and unit cost fields are passed and changed too.
      {{"F10", {keys::kEnter, keys::kEnter, Key("7"), keys::kEnter, Key("5"), keys::kF10}}, true, "item number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending.name);
    WorkDir dir;
    const ItemRecord before = stored_item();
    insert_records<ItemRecord>(dir, {before});
    Scenario scenario(dir);
    open_item_entries(scenario);
    scenario.enter("AB-1").type("BLUE BOLTS");
    for (const Key& key : c.ending.keys) scenario.press(key);
    std::string where;
    note_place(scenario, where);
    scenario.run();
    EXPECT_EQ(where, c.then);

    const auto items = read_records<ItemRecord>(dir);
    ASSERT_EQ(items.size(), 1u);
    const ItemRecord& after = items[0];
    EXPECT_EQ(after.item_no, "AB-1        ");
    // Both texts are ten characters, the second with a blank at its end, so that 15 more fill the
    // 25 of the field.
    EXPECT_EQ(after.description, (c.saved ? "BLUE BOLTS" : "RED BOLTS ") + std::string(15, ' '));
    // The 7 replaces the 40 shown and is not put in front of it: the first key typed in a field
    // starts it afresh.
    EXPECT_DOUBLE_EQ(after.on_hand, c.saved ? 7 : before.on_hand);
    EXPECT_DOUBLE_EQ(after.unit_cost, c.saved ? 5 : before.unit_cost);
    EXPECT_EQ(after.unit, "BOX");
    EXPECT_EQ(after.supplier_3, "S3   ");
    // The form was ended before these fields were reached, so they must come through a save
    // untouched.
    EXPECT_DOUBLE_EQ(after.last_cost, before.last_cost);
    EXPECT_DOUBLE_EQ(after.period_cost_of_sales, before.period_cost_of_sales);
    // Never on the form, so never rounded or lost.
    EXPECT_EQ(after.to_date_sales_qty, before.to_date_sales_qty);
    EXPECT_EQ(after.to_date_sales_amount, before.to_date_sales_amount);
  }
}

// Figures each number picture of the item form shows only in part: cut
// decimals, digits past the field, the overflow mark. Passed through field
// by field, with Tab and Enter, and saved, every one keeps its bytes.
TEST(ItemEntries, FiguresPassedThroughAreSavedExactlyAsStored) {
  // The form shows less than is stored, so a save that read its fields back from the screen would
  // lose figures: 0.0004 would become 0, and the overflow mark is no number at all. Only a field
  // that was typed in may replace the stored value.
  ItemRecord stored = stored_item();
  stored.on_hand = 123456789.5;                  // "#######.##" shows 123456789
  stored.minimum = 9999999.999;                  // 9999999.99
  stored.on_order = -999999.995;                 // -999999.99
  stored.period_purchases_qty = 12345678.25;     // 12345678.2
  stored.last_cost = 0.0004;                     // 0.00
  stored.period_sales_qty = 12345678901;         // the overflow mark
  stored.unit_cost = 1234567.891;                // "######.###" shows 1234567.89
  stored.price = 999999.9995;                    // 999999.999
  stored.period_purchases_cost = 123456789.125;  // "########.##" shows 123456789.1
  stored.period_sales_amount = 99999999.999;     // 99999999.99
  // A value with no short decimal form, so that even a careful trip through text would be likely
  // to change its last bits.
  stored.period_cost_of_sales = -0.1 / 3;        // -0.03
  WorkDir dir;
  insert_records<ItemRecord>(dir, {stored});
  const std::string before = read_raw_records(dir, "MQINVMAS.DAT").at(0);

  Scenario scenario(dir);
  open_item_entries(scenario);
  // One real change is typed, so that F10 has something to write and the whole record is saved
  // with it.
  scenario.enter("AB-1").type("BLUE BOLTS");
  // Sixteen keys lead from field 2 to field 18, Tab leaving the even fields and Enter the odd
  // ones. F10 is then pressed in field 18, so that field is not passed by either key.
  for (int field = 2; field < 18; ++field) scenario.press(field % 2 == 0 ? keys::kTab : keys::kEnter);
  scenario.press(keys::kF10);
  std::string where;
  note_place(scenario, where);
  scenario.run();
  EXPECT_EQ(where, "item number");

  // The stored bytes with the description alone replaced, at offset 12 for 25 bytes. Comparing
  // whole records covers the fields not named here as well.
  std::string expected = before;
  expected.replace(12, 25, data::fit("BLUE BOLTS", 25));
  EXPECT_EQ(read_raw_records(dir, "MQINVMAS.DAT").at(0), expected) << "only the description typed is changed";
}

TEST(ItemEntries, F4AsksBeforeDeletingAndOnlyYDeletes) {
  struct Case {
    Key answer;
    bool deleted;
  };
  // Either case of Y deletes. Enter stands for no, so a key pressed out of habit keeps the item.
  const Case cases[] = {
      {Key("Y"), true}, {Key("y"), true}, {Key("n"), false}, {Key("x"), false}, {keys::kEnter, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("answer " + c.answer);
    WorkDir dir;
    insert_records<ItemRecord>(dir, {stored_item(), item("ZZ-9", "OTHER")});
    Scenario scenario(dir);
    open_item_entries(scenario);
    scenario.enter("AB-1").press(keys::kF4);
    std::string question;
    std::uint8_t question_colors = 0;
    // Placed between F4 and the answer, this check sees the screen while the question is up; after
    // run() it would be gone. The question is 25 characters, and reading 27 shows that blanks
    // follow it.
    scenario.keys().check([&](const platform::Video& video) {
      question = screen_text(video, 22, 27, 27);
      question_colors = video.attr_at(22, 27);
    });
    scenario.press(c.answer);
    std::string where;
    note_place(scenario, where);
    scenario.run();

    EXPECT_EQ(question, "DELETE THIS RECORD? (Y/N)  ");
    EXPECT_EQ(question_colors, platform::attribute(6, 0));
    ASSERT_FALSE(scenario.tones().empty());
    EXPECT_EQ(scenario.tones().back(), (platform::Tone{1300, 0.25}));
    EXPECT_EQ(where, "item number");
    const auto items = read_records<ItemRecord>(dir);
    ASSERT_EQ(items.size(), c.deleted ? 1u : 2u);
    // The second item is last whether one record or two are left, so this holds for every answer.
    EXPECT_EQ(items.back().item_no, "ZZ-9        ") << "only the item shown is deleted";
  }
}

TEST(ItemEntries, NumberFormEndings) {
  struct Case {
    const char* name;
    Key key;
    const char* then;
  };
  // F4 has no item to delete on this form and accepts the number just as F10 and Enter do, while
  // F8 leaves as Esc does.
  const Case cases[] = {{"Esc", keys::kEsc, "inventory menu"},
                        {"F8", keys::kF8, "inventory menu"},
                        {"F10", keys::kF10, "item form"},
                        {"F4", keys::kF4, "item form"},
                        {"Enter", keys::kEnter, "item form"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    Scenario scenario(dir);
    open_item_entries(scenario);
    // The number is typed without Enter, so that the key of the case is the one that ends the
    // form.
    scenario.type("q7").press(c.key);
    std::string where;
    note_place(scenario, where);
    scenario.run();
    EXPECT_EQ(where, c.then);
    if (std::string(c.then) == "item form") {
      EXPECT_EQ(scenario.text_at(4, 39, 12), "Q7          ") << "the number typed, in capitals";
    }
  }
}

// The inventory menu shows again after item entries, and goes on working.
TEST(ItemEntries, EscOnTheFormLeavesForTheInventoryMenuWhichStillWorks) {
  WorkDir dir;
  insert_records<ItemRecord>(dir, {stored_item()});
  Scenario scenario(dir);
  open_item_entries(scenario);
  scenario.enter("AB-1").press(keys::kEsc);
  scenario.enter("1");  // item entries again
  // Esc by itself would leave the cursor on the inventory menu. Waiting at the item number shows
  // that the menu took the second 1.
  std::string where;
  note_place(scenario, where);
  scenario.run();
  EXPECT_EQ(where, "item number");
}

// What item entries do to an item is what the next posting starts from; a
// deleted item's waiting transactions stay until processing drops them.
TEST(ItemEntries, PostingStartsFromTheFiguresLeftHereAndDeletionLeavesTransactionsWaiting) {
  struct Case {
    const char* name;
    std::vector<Key> on_form;  // on MQINVCGE of AB-1
    bool item_left;
    // The figures before the sale is posted; the checks at the end allow for the sale.
    double on_hand, unit_cost;  // after posting a purchase of 10 at 6
  };
  const Case cases[] = {
      // Description and unit passed; on hand 20 and unit cost 3 typed:
      // (10 x 6 + 20 x 3) / 30.
      {"changed", {keys::kEnter, keys::kEnter, Key("2"), Key("0"), keys::kEnter, Key("3"), keys::kF10}, true, 30, 4},
      {"deleted", {keys::kF4, Key("y")}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    dir.write("MQINVTAS.DAT", tax_settings(0, 'Y', 'Y'));
    insert_records<ItemRecord>(dir, {stored_item()});
    insert_records(dir, std::vector{purchase("AB-1", 10, 6)});
    insert_records(dir, std::vector{sale("AB-1", 1, 9)});
    {
      // The first session ends with this block, so the processing below has to start from what was
      // saved.
      Scenario scenario(dir);
      open_item_entries(scenario);
      scenario.enter("AB-1");
      for (const Key& key : c.on_form) scenario.press(key);
      // Both cases come back to the number form, from where Esc leads to the inventory menu and 9
      // and 7 out of the program.
      scenario.press(keys::kEsc).enter("9").enter("7");
      ASSERT_EQ(scenario.run(), 0);
    }
    EXPECT_EQ(read_records<ItemRecord>(dir).size(), c.item_left ? 1u : 0u);
    ASSERT_EQ(read_records<data::PurchaseRecord>(dir).size(), 1u) << "the purchase still waits";
    ASSERT_EQ(read_records<data::SaleRecord>(dir).size(), 1u) << "the sale still waits";

    Scenario processing(dir);
    // Purchases go first because the sale is costed at the average they leave: 4 in the changed
    // case, where posting the sale first would have used the 3 typed.
    open_purchases(processing, "4");
    processing.enter("5");
    open_sales(processing, "4");
    leave_menus(processing);
    ASSERT_EQ(processing.run(), 0);
    EXPECT_TRUE(read_records<data::PurchaseRecord>(dir).empty());
    EXPECT_TRUE(read_records<data::SaleRecord>(dir).empty());
    const auto items = read_records<ItemRecord>(dir);
    ASSERT_EQ(items.size(), c.item_left ? 1u : 0u) << "processing never makes an item";
    if (c.item_left) {
      // The sale of 1 leaves 29 of the 30 on hand and does not move the unit cost. The cost of
      // sales grows by 1 x 4, from the 7 stored to 11.
      EXPECT_DOUBLE_EQ(items[0].on_hand, c.on_hand - 1);
      EXPECT_DOUBLE_EQ(items[0].unit_cost, c.unit_cost);
      EXPECT_DOUBLE_EQ(items[0].period_cost_of_sales, stored_item().period_cost_of_sales + c.unit_cost);
    }
  }
}

}  // namespace
}  // namespace inv::test
