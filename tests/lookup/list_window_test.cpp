// The list F1 opens on item-number and supplier-number fields: where it
// starts, how it moves, the two ways of narrowing it, what Enter and Esc
// leave in the field, and the screen put back as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <chrono>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "data/records.h"
#include "platform/files.h"
#include "platform/video.h"
#include "recman/record_manager.h"
#include "support/scenario.h"

namespace inv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The list as the window shows it.
struct ListView {
  bool open = false;
  std::string title;              // on the top of the frame
  std::string mode;               // "By number" or "By words"
  std::string line;               // the search line, as typed
  std::vector<std::string> rows;  // the numbers listed, trailing blanks cut
  std::string bar;                // the number under the bar; empty without one
  std::string first_row;          // the first list row as shown
};

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  return text;
}

ListView list_of(const platform::Video& video) {
  ListView view;
  const std::string top = screen_text(video, 3, 1, 80);
  view.open = top.front() == '\xC9' && top.find(" ITEMS ") != std::string::npos;
  view.open = view.open || (top.front() == '\xC9' && top.find(" SUPPLIERS ") != std::string::npos);
  if (!view.open) return view;
  view.title = top.substr(4, top.find(" \xCD", 4) - 4);
  view.mode = top.find(" By words ") != std::string::npos ? "By words" : "By number";
  view.line = trimmed(screen_text(video, 4, 12, 30));
  view.first_row = trimmed(screen_text(video, 7, 2, 78));
  const std::uint8_t bar = platform::attribute(platform::colors::kBlack, platform::colors::kCyan);
  for (int row = 7; row <= 23; ++row) {
    // The number is what stands before the first two blanks.
    std::string number = screen_text(video, row, 3, 14);
    number = trimmed(number.substr(0, number.find("  ")));
    if (number.empty() || screen_text(video, row, 3, 17) == "NO RECORDS FOUND!") continue;
    view.rows.push_back(number);
    if (video.attr_at(row, 3) == bar) view.bar = number;
  }
  return view;
}

std::vector<std::string> numbers(int first, int last) {
  std::vector<std::string> result;
  for (int n = first; n <= last; ++n) result.push_back("P" + std::string(n < 10 ? "0" : "") + std::to_string(n));
  return result;
}

// Forty items P01 to P40, one of them with words of their own.
void stock_forty_items(const WorkDir& dir) {
  std::vector<data::ItemRecord> records;
  for (const auto& number : numbers(1, 40)) records.push_back(item(number, "PART " + number));
  records[11].description = "RED BOLT 1/4";
  records[12].description = "BOLT, RED, 3/8";
  records[13].description = "BLUE BOLT";
  records[20].description = "red washer";
  insert_records<data::ItemRecord>(dir, records);
}

// Main menu 3, inventory menu 1: the item-number form.
void open_item_entries(Scenario& scenario) { scenario.enter("3").enter("1"); }

void note_list(Scenario& scenario, ListView& view) {
  scenario.keys().check([&view](const platform::Video& video) { view = list_of(video); });
}

TEST(ListWindow, OpensAtWhatTheFieldHoldsAndPutsTheScreenBackOnEsc) {
  WorkDir dir;
  stock_forty_items(dir);
  Scenario scenario(dir);
  open_item_entries(scenario);
  scenario.type("p3");
  platform::Video before, after;
  scenario.keys().check([&](const platform::Video& video) { before = video; });
  scenario.press(keys::kF1);
  ListView view;
  note_list(scenario, view);
  std::string help;
  scenario.keys().check([&](const platform::Video& video) { help = trimmed(video.row_text(25)); });
  scenario.press(keys::kEsc);
  scenario.keys().check([&](const platform::Video& video) { after = video; });
  scenario.run();

  ASSERT_TRUE(view.open);
  EXPECT_EQ(view.title, "ITEMS");
  EXPECT_EQ(view.mode, "By number");
  // What the field held was typed in small letters; item numbers are capitals.
  EXPECT_EQ(view.bar, "P30");
  EXPECT_EQ(view.rows.front(), "P24") << "the page is filled from before when the file ends";
  EXPECT_EQ(view.rows.back(), "P40");
  EXPECT_EQ(view.first_row, "P24           PART P24                               0.00       0.000");
  EXPECT_EQ(help, "Enter = Choose   Esc = Leave   F1 = Find by words   \x18 \x19 PgUp PgDn Home End");

  // The screen comes back cell for cell, the cursor where it stood.
  EXPECT_TRUE(std::equal(before.memory().begin(), before.memory().end(), after.memory().begin()));
  EXPECT_EQ(after.cursor_row(), before.cursor_row());
  EXPECT_EQ(after.cursor_column(), before.cursor_column());
  EXPECT_EQ(after.cursor_visible(), before.cursor_visible());
}

struct MoveCase {
  const char* name;
  std::vector<platform::Key> keys;
  std::string first_row;  // the number on the first row afterwards
  std::string bar;
};

void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }

class ListMoves : public ::testing::TestWithParam<MoveCase> {};

// Opened at P05: the page shows P05 to P21 with the bar on P05.
TEST_P(ListMoves, ArrowsPagesHomeAndEndMoveTheBar) {
  WorkDir dir;
  stock_forty_items(dir);
  Scenario scenario(dir);
  open_item_entries(scenario);
  scenario.type("P05").press(keys::kF1);
  for (const auto& key : GetParam().keys) scenario.press(key);
  ListView view;
  note_list(scenario, view);
  scenario.run();
  ASSERT_TRUE(view.open);
  EXPECT_EQ(view.rows.front(), GetParam().first_row);
  EXPECT_EQ(view.bar, GetParam().bar);
  EXPECT_EQ(view.rows.size(), 17u);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ListMoves,
    ::testing::Values(MoveCase{"Opened", {}, "P05", "P05"}, MoveCase{"Down", {keys::kDown, keys::kDown}, "P05", "P07"},
                      MoveCase{"UpAtTheTopScrolls", {keys::kUp}, "P04", "P04"},
                      MoveCase{"DownAtTheBottomScrolls", std::vector<platform::Key>(17, keys::kDown), "P06", "P22"},
                      MoveCase{"PageDown", {keys::kDown, keys::kPgDn}, "P22", "P23"},
                      MoveCase{"PageDownNearTheEndKeepsAFullPage", {keys::kPgDn, keys::kPgDn}, "P24", "P39"},
                      MoveCase{"PageDownAtTheEndGoesToTheLast", {keys::kPgDn, keys::kPgDn, keys::kPgDn}, "P24", "P40"},
                      MoveCase{"PageUpNearTheStart", {keys::kDown, keys::kPgUp}, "P01", "P01"},
                      MoveCase{"PageUpBack", {keys::kPgDn, keys::kPgUp}, "P05", "P05"},
                      MoveCase{"Home", {keys::kPgDn, keys::kHome}, "P01", "P01"},
                      MoveCase{"End", {keys::kEnd}, "P24", "P40"},
                      MoveCase{"DownAtTheLastStays", {keys::kEnd, keys::kDown}, "P24", "P40"},
                      MoveCase{"UpAtTheFirstStays", {keys::kHome, keys::kUp}, "P01", "P01"},
                      MoveCase{"OtherKeysDoNothing", {keys::kLeft, keys::kTab, keys::kF10, keys::kDel}, "P05", "P05"}),
    [](const auto& test) { return test.param.name; });

TEST(ListWindow, TypingByNumberStartsAtTheFirstNumberAtOrAfterIt) {
  WorkDir dir;
  stock_forty_items(dir);
  Scenario scenario(dir);
  open_item_entries(scenario);
  scenario.press(keys::kF1);
  std::vector<ListView> views(5);
  scenario.type("p1");
  note_list(scenario, views[0]);
  scenario.type("5");
  note_list(scenario, views[1]);
  scenario.press(keys::kBackspace).press(keys::kBackspace);
  note_list(scenario, views[2]);
  scenario.type("5");
  note_list(scenario, views[3]);
  scenario.press(keys::kBackspace).press(keys::kBackspace);
  note_list(scenario, views[4]);
  scenario.run();

  EXPECT_EQ(views[0].line, "P1");
  EXPECT_EQ(views[0].bar, "P10");
  EXPECT_EQ(views[1].bar, "P15");
  EXPECT_EQ(views[2].line, "P");
  EXPECT_EQ(views[2].bar, "P01");
  // Past the last number the page ends with the last item, under the bar.
  EXPECT_EQ(views[3].line, "P5");
  EXPECT_EQ(views[3].bar, "P40");
  EXPECT_EQ(views[3].rows.front(), "P24");
  EXPECT_EQ(views[4].line, "");
  EXPECT_EQ(views[4].bar, "P01");
}

TEST(ListWindow, ByWordsListsOnlyItemsHoldingEveryWord) {
  WorkDir dir;
  stock_forty_items(dir);
  Scenario scenario(dir);
  open_item_entries(scenario);
  scenario.type("P20").press(keys::kF1).press(keys::kF1);
  std::vector<ListView> views(6);
  note_list(scenario, views[0]);
  scenario.type("red");
  note_list(scenario, views[1]);
  scenario.type(" BoLt");
  note_list(scenario, views[2]);
  scenario.type(" zinc");
  note_list(scenario, views[3]);
  scenario.press(keys::kEnter);  // nothing to choose: a beep
  scenario.press(keys::kF1);
  note_list(scenario, views[4]);
  scenario.press(keys::kF1).type("bolt").press(keys::kDown).press(keys::kF1);
  note_list(scenario, views[5]);
  scenario.run();

  // F1 changes the way, keeps the bar's record and starts a new search line.
  EXPECT_EQ(views[0].mode, "By words");
  EXPECT_EQ(views[0].bar, "P20");
  EXPECT_EQ(views[0].line, "");
  EXPECT_THAT(views[1].rows, ElementsAre("P12", "P13", "P21"));
  EXPECT_EQ(views[1].bar, "P12");
  // Words in any order and any case; a comma between them is no matter.
  EXPECT_THAT(views[2].rows, ElementsAre("P12", "P13"));
  EXPECT_TRUE(views[3].rows.empty());
  EXPECT_THAT(views[3].first_row, "NO RECORDS FOUND!");
  EXPECT_EQ(scenario.beeps(), 1);
  // Back by number, the search line is empty and every item listed again.
  EXPECT_EQ(views[4].mode, "By number");
  EXPECT_EQ(views[4].line, "");
  EXPECT_EQ(views[4].bar, "P01");
  EXPECT_EQ(views[5].bar, "P13") << "the record under the bar stays under it";
  EXPECT_EQ(views[5].rows.size(), 17u);
}

TEST(ListWindow, KeysTypedAheadGiveWhatTypingThemOneByOneGives) {
  WorkDir dir;
  stock_forty_items(dir);
  Scenario scenario(dir);
  open_item_entries(scenario);
  scenario.press(keys::kF1).press(keys::kF1);
  for (const char c : std::string("bolt red")) scenario.keys().type_ahead(std::string(1, c));
  scenario.keys().type_ahead(keys::kDown);
  scenario.keys().type_ahead(keys::kEnter);
  std::string field;
  scenario.keys().check([&](const platform::Video& video) { field = screen_text(video, 12, 43, 12); });
  scenario.run();
  EXPECT_EQ(field, "P13         ");
}

TEST(ListWindow, EnterPutsTheNumberInTheFieldWhichGoesOnBeingEdited) {
  WorkDir dir;
  stock_forty_items(dir);
  Scenario scenario(dir);
  open_item_entries(scenario);
  scenario.type("xyz").press(keys::kF1).type("P07").press(keys::kEnter);
  int cursor_column = 0;
  std::string field;
  scenario.keys().check([&](const platform::Video& video) {
    cursor_column = video.cursor_column();
    field = screen_text(video, 12, 43, 12);
  });
  // Typing goes on after the number; Backspace takes the 8 back.
  scenario.type("8").press(keys::kBackspace).press(keys::kEnter);
  std::string form_number;
  scenario.keys().check([&](const platform::Video& video) { form_number = screen_text(video, 4, 39, 12); });
  scenario.run();
  EXPECT_EQ(field, "P07         ");
  EXPECT_EQ(cursor_column, 46);
  EXPECT_EQ(form_number, "P07         ") << "the change form of the item chosen";
}

TEST(ListWindow, EscLeavesThePromptAsItWas) {
  WorkDir dir;
  stock_forty_items(dir);
  Scenario scenario(dir);
  // Main menu 5: on-order entries, whose prompt is at row 13, column 44.
  scenario.enter("5").type("p0").press(keys::kF1).press(keys::kDown).press(keys::kEsc);
  std::string field;
  scenario.keys().check([&](const platform::Video& video) { field = screen_text(video, 13, 44, 12); });
  scenario.type("9").press(keys::kEnter);
  std::string form_number;
  scenario.keys().check([&](const platform::Video& video) { form_number = screen_text(video, 10, 41, 12); });
  scenario.run();
  EXPECT_EQ(field, "p0          ");
  EXPECT_EQ(form_number, "P09         ");
}

// Every item-number prompt offers the list; the number chosen is then looked
// up as if typed, Enter confirming it.
struct PromptCase {
  const char* name;
  std::vector<std::string> menu;  // choices that lead to the prompt
  std::string shows;              // the screen reached with the item chosen
};

void PrintTo(const PromptCase& c, std::ostream* out) { *out << c.name; }

class ListOnPrompts : public ::testing::TestWithParam<PromptCase> {};

TEST_P(ListOnPrompts, TheNumberChosenIsLookedUp) {
  WorkDir dir;
  stock_forty_items(dir);
  insert_records<data::PurchaseRecord>(dir, {{"P13", 1, 2, "REF", "BOLT, RED, 3/8", "EA"}});
  insert_records<data::SaleRecord>(dir, {{"P13", 1, 2, "REF", "BOLT, RED, 3/8", "EA"}});
  Scenario scenario(dir);
  for (const auto& choice : GetParam().menu) scenario.enter(choice);
  scenario.press(keys::kF1).press(keys::kF1).type("bolt red").press(keys::kDown).press(keys::kEnter);
  scenario.press(keys::kEnter);
  bool shown = false;
  scenario.keys().check([&](const platform::Video& video) { shown = screen_shows(video, GetParam().shows); });
  scenario.run();
  EXPECT_TRUE(shown) << GetParam().shows;
}

INSTANTIATE_TEST_SUITE_P(Prompts, ListOnPrompts,
                         ::testing::Values(PromptCase{"PurchasesEntry", {"1", "1"}, "BOLT, RED, 3/8"},
                                           PromptCase{"PurchaseChanges", {"1", "2"}, "BOLT, RED, 3/8"},
                                           PromptCase{"SalesEntry", {"2", "1"}, "BOLT, RED, 3/8"},
                                           PromptCase{"SaleChanges", {"2", "2"}, "BOLT, RED, 3/8"},
                                           PromptCase{"OnOrderEntries", {"5"}, "BOLT, RED, 3/8"},
                                           PromptCase{"PriceChanges", {"3", "2"}, "BOLT, RED, 3/8"},
                                           PromptCase{"SalesToDateChanges", {"3", "4"}, "BOLT, RED, 3/8"}),
                         [](const auto& test) { return test.param.name; });

TEST(ListWindow, SupplierListFillsTheSupplierFieldsAndTheSupplierPrompt) {
  WorkDir dir;
  insert_records<data::ItemRecord>(dir, {item("AB-1", "RED BOLTS")});
  data::SupplierRecord acme{"a1", "ACME HARDWARE", "1 MAIN ST.", "SPRINGFIELD, IL 62701", "(217)555-0100", ""};
  data::SupplierRecord bolt{"A1", "BOLT & NUT CO.", "9 MILL RD.", "DAYTON, OH 45402", "(937)555-0142", ""};
  data::SupplierRecord cedar{"C7", "CEDAR SUPPLY", "4 OAK AVE.", "SALEM, MA 01970", "(978)555-0199", ""};
  insert_records<data::SupplierRecord>(dir, {acme, bolt, cedar});
  Scenario scenario(dir);
  open_item_entries(scenario);
  scenario.enter("AB-1");
  // Down to the second supplier field, then the list by words.
  for (int n = 0; n < 9; ++n) scenario.press(keys::kTab);
  scenario.press(keys::kF1);
  ListView view;
  note_list(scenario, view);
  scenario.press(keys::kF1).type("cedar").press(keys::kEnter);
  scenario.press(keys::kF10);
  // Supplier entries: the list keeps the case of supplier numbers typed.
  scenario.press(keys::kEsc).enter("9").enter("4").enter("1").type("a").press(keys::kF1);
  ListView suppliers;
  note_list(scenario, suppliers);
  scenario.press(keys::kEnter).press(keys::kEnter);
  std::string name;
  scenario.keys().check([&](const platform::Video& video) { name = screen_text(video, 11, 30, 30); });
  scenario.run();

  ASSERT_TRUE(view.open);
  EXPECT_EQ(view.title, "SUPPLIERS");
  EXPECT_THAT(view.rows, ElementsAre("A1", "C7", "a1"));
  EXPECT_EQ(view.first_row, "A1     BOLT & NUT CO.                  DAYTON, OH 45402      (937)555-0142");
  EXPECT_EQ(read_records<data::ItemRecord>(dir).at(0).supplier_2, "C7   ");
  EXPECT_EQ(suppliers.line, "");
  EXPECT_EQ(suppliers.bar, "a1");
  EXPECT_EQ(name, data::fit("ACME HARDWARE", 30));
}

// The three supplier fields of both item forms: the supplier chosen from the
// list by words is the one saved in that field, the other two kept.
struct SupplierFieldCase {
  const char* name;
  bool stored;   // the item is on file: its change form, else the new-item form
  int supplier;  // 1 to 3
};

void PrintTo(const SupplierFieldCase& c, std::ostream* out) { *out << c.name; }

class ListInSupplierFields : public ::testing::TestWithParam<SupplierFieldCase> {};

TEST_P(ListInSupplierFields, TheSupplierChosenIsSavedInThatField) {
  const SupplierFieldCase& c = GetParam();
  WorkDir dir;
  data::ItemRecord stored = item("AB-1", "RED BOLTS");
  stored.supplier_1 = "S1   ";
  stored.supplier_2 = "S2   ";
  stored.supplier_3 = "S3   ";
  if (c.stored) insert_records<data::ItemRecord>(dir, {stored});
  insert_records<data::SupplierRecord>(dir,
                                       {{"C7", "CEDAR SUPPLY", "4 OAK AVE.", "SALEM, MA 01970", "(978)555-0199", ""},
                                        {"D2", "DOWEL WORKS", "8 ELM ST.", "TROY, NY 12180", "(518)555-0123", ""}});
  Scenario scenario(dir);
  open_item_entries(scenario);
  scenario.enter("AB-1");
  if (!c.stored) scenario.type("RED BOLTS");
  // The form starts on the description, field 2; the suppliers are fields 10 to 12.
  for (int n = 0; n < 7 + c.supplier; ++n) scenario.press(keys::kTab);
  scenario.press(keys::kF1);
  ListView view;
  note_list(scenario, view);
  scenario.press(keys::kF1).type("cedar").press(keys::kEnter).press(keys::kF10);
  scenario.press(keys::kEsc).enter("9").enter("7");
  EXPECT_EQ(scenario.run(), 0);

  ASSERT_TRUE(view.open);
  EXPECT_EQ(view.title, "SUPPLIERS");
  const std::vector<data::ItemRecord> items = read_records<data::ItemRecord>(dir);
  ASSERT_EQ(items.size(), 1u);
  const std::array<std::string, 3> suppliers{items[0].supplier_1, items[0].supplier_2, items[0].supplier_3};
  for (int n = 1; n <= 3; ++n) {
    const std::string before = data::fit(c.stored ? "S" + std::to_string(n) : "", 5);
    EXPECT_EQ(suppliers[static_cast<std::size_t>(n - 1)], n == c.supplier ? "C7   " : before) << "supplier " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    ItemForms, ListInSupplierFields,
    ::testing::Values(SupplierFieldCase{"NewItemFirst", false, 1}, SupplierFieldCase{"NewItemSecond", false, 2},
                      SupplierFieldCase{"NewItemThird", false, 3}, SupplierFieldCase{"StoredItemFirst", true, 1},
                      SupplierFieldCase{"StoredItemSecond", true, 2}, SupplierFieldCase{"StoredItemThird", true, 3}),
    [](const auto& test) { return test.param.name; });

// The item-range dialog of every report: both numbers chosen from the list,
// the report prints those items and the ones between, no others.
struct ReportCase {
  const char* name;
  std::vector<std::string> menu;  // choices that lead to the report
  std::vector<std::string> back;  // choices that lead from its menu to the end
};

void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.name; }

class ListInItemRange : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ListInItemRange, TheReportPrintsTheRangeChosen) {
  const ReportCase& c = GetParam();
  WorkDir dir;
  // Items every report prints: below their minimum, bought, sold and in stock.
  std::vector<data::ItemRecord> records;
  for (const auto& number : numbers(1, 10)) {
    data::ItemRecord record = item(number, "PART " + number);
    record.on_hand = 2;
    record.minimum = 5;
    record.period_purchases_qty = record.period_sales_qty = 1;
    record.period_purchases_cost = record.period_sales_amount = record.period_cost_of_sales = 3;
    record.to_date_sales_qty = record.to_date_sales_amount = 4;
    records.push_back(record);
  }
  records[6].description = "BRASS HINGE";
  insert_records<data::ItemRecord>(dir, records);
  Scenario scenario(dir);
  for (const auto& choice : c.menu) scenario.enter(choice);
  // The first number by number, the last by words.
  scenario.press(keys::kF1).type("p04").press(keys::kEnter).press(keys::kEnter);
  scenario.press(keys::kF1).press(keys::kF1).type("hinge").press(keys::kEnter);
  std::string first, last;
  scenario.keys().check([&](const platform::Video& video) {
    first = screen_text(video, 12, 42, 12);
    last = screen_text(video, 14, 42, 12);
  });
  // Enter ends the dialog; a dated report takes the date offered.
  scenario.press(keys::kEnter).press(keys::kEnter);
  for (const auto& choice : c.back) scenario.enter(choice);
  EXPECT_EQ(scenario.run(), 0);

  EXPECT_EQ(first, "P04         ");
  EXPECT_EQ(last, "P07         ");
  std::vector<std::string> printed;
  for (const auto& line : dir.printed_lines()) {
    if (line.size() > 3 && line[0] == 'P' && std::isdigit(static_cast<unsigned char>(line[1]))) {
      printed.push_back(line.substr(0, 3));
    }
  }
  EXPECT_THAT(printed, ElementsAre("P04", "P05", "P06", "P07"));
}

INSTANTIATE_TEST_SUITE_P(
    Reports, ListInItemRange,
    ::testing::Values(ReportCase{"Inventory", {"3", "5"}, {"9", "7"}}, ReportCase{"Minimum", {"3", "6"}, {"9", "7"}},
                      ReportCase{"InventoryListing", {"3", "7"}, {"9", "7"}},
                      ReportCase{"OnHand", {"3", "8"}, {"9", "7"}}, ReportCase{"PeriodSales", {"6", "1"}, {"8", "7"}},
                      ReportCase{"PeriodPurchases", {"6", "2"}, {"8", "7"}},
                      ReportCase{"PeriodUsage", {"6", "3"}, {"8", "7"}}, ReportCase{"LastCost", {"6", "4"}, {"8", "7"}},
                      ReportCase{"TotalSales", {"6", "5"}, {"8", "7"}}),
    [](const auto& test) { return test.param.name; });

TEST(ListWindow, ItemChosenAsTheLastOfTheRangeIsPrinted) {
  WorkDir dir;
  insert_records<data::ItemRecord>(dir, {item("ABC", "FIRST"), item("ABC-2", "SECOND"), item("ABD", "THIRD")});
  Scenario scenario(dir);
  // Inventory menu 7, the inventory listing: the first number as it stands,
  // the last one chosen from the list.
  scenario.enter("3").enter("7").press(keys::kEnter);
  scenario.press(keys::kF1).press(keys::kHome).press(keys::kEnter).press(keys::kEnter);
  scenario.enter("9").enter("7");
  EXPECT_EQ(scenario.run(), 0);
  std::vector<std::string> printed;
  for (const auto& line : dir.printed_lines()) {
    if (line.starts_with("AB")) printed.push_back(line.substr(0, 12));
  }
  // ABC chosen goes in at its whole width, so the range takes it in and
  // ends there: ABC-2 sorts after it.
  EXPECT_THAT(printed, ElementsAre("ABC         "));
}

TEST(ListWindow, AnEmptyFileListsNothingAndEnterBeeps) {
  WorkDir dir;
  Scenario scenario(dir);
  open_item_entries(scenario);
  scenario.press(keys::kF1);
  ListView view;
  note_list(scenario, view);
  scenario.press(keys::kPgDn).press(keys::kEnd).press(keys::kEnter).press(keys::kEsc);
  scenario.run();
  ASSERT_TRUE(view.open);
  EXPECT_TRUE(view.rows.empty());
  EXPECT_EQ(view.first_row, "NO RECORDS FOUND!");
  EXPECT_EQ(scenario.beeps(), 1);
}

// Another station adds and removes items while the list is open: the list
// shows the file as it stands at each key.
TEST(ListWindow, ShowsWhatAnotherStationChangedMeanwhile) {
  WorkDir dir;
  stock_forty_items(dir);
  Scenario scenario(dir);
  open_item_entries(scenario);
  scenario.press(keys::kF1).press(keys::kF1).type("bolt");
  ListView before, after;
  note_list(scenario, before);
  scenario.keys().check(
      [&](const platform::Video&) { insert_records<data::ItemRecord>(dir, {item("P00", "BOLT CUTTER")}); });
  scenario.press(keys::kBackspace).type("t");
  note_list(scenario, after);
  scenario.run();
  EXPECT_THAT(before.rows, ElementsAre("P12", "P13", "P14"));
  EXPECT_THAT(after.rows, ElementsAre("P00", "P12", "P13", "P14"));
}

// An item master as it was made before text indexes existed, holding these items.
void make_item_master_without_index(const WorkDir& dir, const std::vector<data::ItemRecord>& items) {
  dir.remove("MQINVMAS.DAT");
  recman::FileDefinition old = data::definition_of<data::ItemRecord>();
  old.text_offset = old.text_length = 0;
  ASSERT_EQ(recman::create_data_file(dir.file("MQINVMAS.DAT"), old), recman::kOk);
  platform::DirectoryFiles files(dir.path());
  recman::RecordManager manager(files);
  std::array<std::uint8_t, recman::kPositionBlockSize> position{};
  std::vector<std::uint8_t> name{'M', 'Q', 'I', 'N', 'V', 'M', 'A', 'S', '.', 'D', 'A', 'T'};
  std::vector<std::uint8_t> record(data::Layout<data::ItemRecord>::length, ' ');
  std::uint16_t length = 0;
  ASSERT_EQ(manager.call(recman::kOpen, position, record, length, name, 0), recman::kOk);
  for (const data::ItemRecord& each : items) {
    data::store_all(std::span<std::uint8_t>(record), each);
    ASSERT_EQ(manager.call(recman::kInsert, position, record, length, name, 0), recman::kOk);
  }
}

// An item master made before text indexes existed: the program opens it,
// gives it its index, and the list finds by words at once.
TEST(ListWindow, FindsByWordsInAnItemMadeBeforeTextIndexes) {
  WorkDir dir;
  make_item_master_without_index(dir, {item("OLD-1", "BRASS HINGE"), item("OLD-2", "STEEL HINGE")});
  Scenario scenario(dir);
  open_item_entries(scenario);
  scenario.press(keys::kF1).press(keys::kF1).type("steel");
  ListView view;
  note_list(scenario, view);
  scenario.run();
  EXPECT_THAT(view.rows, ElementsAre("OLD-2"));
  // The index was built under a notice, before the main menu; files that
  // have it open without one.
  ASSERT_FALSE(scenario.keys().shown().empty());
  EXPECT_TRUE(screen_shows(scenario.keys().shown().front(), "Preparing the item and supplier lists"));
  Scenario again(dir);
  again.run();
  EXPECT_TRUE(again.keys().shown().empty());
  recman::FileDefinition now;
  ASSERT_EQ(recman::read_definition(dir.file("MQINVMAS.DAT"), now), recman::kOk);
  EXPECT_EQ(now.text_length, 25);
}

// Indexing a large old file takes seconds: under the notice a count of the
// items indexed moves while it runs.
TEST(ListWindow, PreparingTheListsShowsACountThatMoves) {
  WorkDir dir;
  std::vector<data::ItemRecord> items;
  for (int n = 0; n < 200; ++n) items.push_back(item("I" + std::to_string(1000 + n), "PART"));
  make_item_master_without_index(dir, items);
  Scenario scenario(dir);
  // A tenth of a second passes at every look at the clock.
  scenario.keys().advance_clock_per_look(std::chrono::milliseconds(100));
  scenario.run();

  std::vector<std::string> counts;
  for (const platform::Video& video : scenario.keys().shown()) {
    if (!screen_shows(video, "Preparing the item and supplier lists")) break;
    counts.push_back(trimmed(screen_text(video, 14, 18, 44)));
  }
  // The notice first, then counts that move, the last shown the whole file
  // at most.
  ASSERT_GE(counts.size(), 4u);
  EXPECT_EQ(counts[0], "");
  EXPECT_EQ(counts[1], "0 of 200");
  for (std::size_t n = 2; n < counts.size(); ++n) {
    SCOPED_TRACE(counts[n]);
    const int done = std::stoi(counts[n]);
    EXPECT_GT(done, std::stoi(counts[n - 1]));
    EXPECT_LE(done, 200);
    EXPECT_TRUE(counts[n].ends_with(" of 200"));
  }
}

}  // namespace
}  // namespace inv::test
