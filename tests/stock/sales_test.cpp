// Sales: the sales menu, entry and changes (which never touch the report
// flag), the sales report on paper, and the question before processing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/report_template.h"
#include "stock/transaction_scripts.h"
#include "support/scenario.h"

namespace inv::test {
namespace {

// Runs the sales part of the program from scripted keystrokes and judges it by the screens shown,
// the records left on disk and the printed lines. Most tests seed a work directory, queue keys on
// a Scenario, let run() play them, and only then read the files back. Screen checks are queued
// among the keys and fill local variables during run(), so their results mean nothing before it
// returns. The report tests go through print_report instead and compare page positions line by
// line. The settings file ties the groups together: its second flag records whether the sales
// report has been printed, which saving a sale resets, printing sets and processing consults.
const char* const kTitle = "                          * * *  SALES REPORT  * * *                ";
const char* const kHeading1 = "Item No.      Description                Unit         Quantity      Unit Price";
const char* const kHeading2 = "                Reference                                           Total Sale";

// Stock on hand defaults to 0, which is enough for tests that only need the item number to be
// found.
void add_item(const WorkDir& dir, const std::string& item_no, double on_hand = 0) {
  data::ItemRecord record = item(item_no);
  record.unit = "EA";
  record.on_hand = on_hand;
  insert_records(dir, std::vector{record});
}

// From an item-number prompt of the sales screens back to the main menu and out.
void leave_prompt(Scenario& scenario) {
  scenario.press(keys::kF10);
  leave_menus(scenario);
}

// The cursor waits in the sales menu's choice field.
bool at_sales_menu(const platform::Video& video) { return video.cursor_row() == 19 && video.cursor_column() == 44; }

// Five form-ending keys and two choices outside the menu give the seven true entries; the final
// false comes after choice 5, which has gone back to the main menu. The beep count covers the
// whole run, so a beep for one of the function keys would break it too.
TEST(SalesMenu, AChoiceEndedByEscOrAFunctionKeyShowsTheMenuAgain) {
  WorkDir dir;
  Scenario scenario(dir);
  scenario.enter("2");
  std::vector<bool> at_menu;
  const auto note = [&] {
    // The lambda runs when the script reaches this point, not here, so at_menu must outlive run().
    scenario.keys().check([&](const platform::Video& video) { at_menu.push_back(at_sales_menu(video)); });
  };
  // Choice 1 typed, but the key that ends the form decides.
  for (const platform::Key& key : {keys::kEsc, keys::kF4, keys::kF6, keys::kF8, keys::kF10}) {
    scenario.type("1").press(key);
    note();
  }
  for (const char* choice : {"6", "99"}) {
    scenario.enter(choice);
    note();
  }
  scenario.enter("5");
  note();
  scenario.enter("7");
  ASSERT_EQ(scenario.run(), 0);
  EXPECT_EQ(at_menu, (std::vector<bool>{true, true, true, true, true, true, true, false}));
  EXPECT_EQ(scenario.beeps(), 2);
}

// Each key is pressed with the reference typed but not yet entered, so the last field is still
// open. F10 and Enter keep the sale; the other four keys drop it and go back to the item prompt.
TEST(SalesEntry, HowTheFormEndsDecidesWhetherTheSaleIsSaved) {
  struct Case {
    const char* name;
    platform::Key key;
    bool saved;
  };
  const Case cases[] = {{"Esc", keys::kEsc, false}, {"F4", keys::kF4, false},  {"F6", keys::kF6, false},
                        {"F8", keys::kF8, false},   {"F10", keys::kF10, true}, {"Enter", keys::kEnter, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    // The sales flag starts at Y so that a saved sale is seen to turn it to N, while an abandoned
    // one must leave it at Y. The first flag stays Y in both cases.
    dir.write("MQINVTAS.DAT", tax_settings(0, 'Y', 'Y'));
    add_item(dir, "A1", 2);
    Scenario scenario(dir);
    open_sales(scenario, "1");
    // A sale beyond the stock on hand is taken as it is.
    scenario.enter("A1").enter("3").enter("7").type("CASH").press(c.key);
    const auto back_at_prompt = note_shown(scenario, "INVENTORY SALES ENTRY");
    leave_prompt(scenario);
    ASSERT_EQ(scenario.run(), 0);
    EXPECT_TRUE(*back_at_prompt);
    const auto sales = read_records<data::SaleRecord>(dir);
    ASSERT_EQ(sales.size(), c.saved ? 1u : 0u);
    EXPECT_EQ(dir.read("MQINVTAS.DAT"), tax_settings(0, 'Y', c.saved ? 'N' : 'Y'));
    if (!c.saved) continue;
    // Text fields come back padded to their stored width, here 12 characters for the item number
    // and 3 for the unit.
    EXPECT_EQ(sales[0].item_no, "A1          ");
    EXPECT_EQ(sales[0].quantity, 3);
    EXPECT_EQ(sales[0].unit_price, 7);
    EXPECT_EQ(sales[0].reference, data::fit("CASH", 20));
    EXPECT_EQ(sales[0].description, data::fit("TEST ITEM", 25));
    EXPECT_EQ(sales[0].unit, "EA ");
  }
}

TEST(SalesEntry, LowerCaseFindsTheItemUnknownNumbersAreRefusedAndF4F8F10Leave) {
  for (const platform::Key& leave : {keys::kF4, keys::kF8, keys::kF10}) {
    WorkDir dir;
    add_item(dir, "AB123");
    Scenario scenario(dir);
    open_sales(scenario, "1");
    scenario.enter("XY");
    const auto not_found = note_shown(scenario, "ITEM NUMBER NOT FOUND!");
    // Closes the message box; without this key the next item number would not reach the prompt.
    scenario.press(keys::kEnter);
    // Item, quantity, price and reference: the fourth Enter saves the sale, so the leaving key is
    // pressed at a fresh item prompt, not inside the form.
    scenario.enter("ab123").enter("1").enter("2").enter("R");
    scenario.press(leave);
    bool menu = false;
    scenario.keys().check([&](const platform::Video& video) { menu = at_sales_menu(video); });
    leave_menus(scenario);
    ASSERT_EQ(scenario.run(), 0);
    EXPECT_TRUE(*not_found);
    EXPECT_TRUE(menu);
    const auto sales = read_records<data::SaleRecord>(dir);
    ASSERT_EQ(sales.size(), 1u);
    EXPECT_EQ(sales[0].item_no, "AB123       ");
  }
}

// One sale is changed, one deletion is confirmed with y and one is refused with n, so A1 and C3
// remain. The flag starts at Y because a wrong reset to N would otherwise go unseen.
TEST(SaleChanges, ChangesAndDeletionsLeaveTheReportFlagAlone) {
  WorkDir dir;
  dir.write("MQINVTAS.DAT", tax_settings(0, 'N', 'Y'));
  insert_records(dir, std::vector{sale("A1", 1, 2, "ONE"), sale("B2", 3, 4, "TWO"), sale("C3", 5, 6, "THREE")});
  const std::vector<std::string> raw_before = read_raw_records(dir, "MQINVSAL.DAT");
  // Counts file replacements, since rewriting the settings with the same bytes would slip past a
  // comparison of contents alone.
  CountingFiles files(dir);
  Scenario scenario(files, dir);
  open_sales(scenario, "2");
  scenario.enter("A1").enter("9").enter("8").enter("CHANGED");
  scenario.enter("B2").press(keys::kF4).press("y");
  scenario.enter("C3").press(keys::kF4).press("n");
  leave_prompt(scenario);
  ASSERT_EQ(scenario.run(), 0);
  const auto sales = read_records<data::SaleRecord>(dir);
  ASSERT_EQ(sales.size(), 2u);
  EXPECT_EQ(sales[0].quantity, 9);
  EXPECT_EQ(sales[0].unit_price, 8);
  EXPECT_EQ(sales[0].reference, data::fit("CHANGED", 20));
  EXPECT_EQ(sales[1].item_no, "C3          ");
  // The reserved bytes of the changed record stay as they were.
  const std::string raw_after = read_raw_records(dir, "MQINVSAL.DAT")[0];
  EXPECT_EQ(raw_after.substr(76), raw_before[0].substr(76));
  EXPECT_EQ(files.replaced("MQINVTAS.DAT"), 0);
  EXPECT_EQ(dir.read("MQINVTAS.DAT"), tax_settings(0, 'N', 'Y'));
}

// Unlike sales entry, which finds AB123 from ab123, the change screen must refuse the lower-case
// number.
TEST(SaleChanges, NumbersAreLookedUpAsTypedAndF6StepsToTheEnd) {
  WorkDir dir;
  insert_records(dir, std::vector{sale("AB123", 1, 1), sale("B2", 2, 1)});
  Scenario scenario(dir);
  open_sales(scenario, "2");
  scenario.enter("ab123");
  const auto lower_case = note_shown(scenario, "RECORD NOT FOUND!");
  scenario.press(keys::kEnter).enter("AB123");
  std::vector<std::string> stepped;
  // The item number is read before each F6: the first pass sees AB123 and steps to B2, the second
  // sees B2 and steps past the end, which brings up the message.
  for (int i = 0; i < 2; ++i) {
    scenario.keys().check([&](const platform::Video& video) { stepped.push_back(screen_text(video, 9, 24, 12)); });
    scenario.press(keys::kF6);
  }
  const auto no_more = note_shown(scenario, "NO MORE RECORDS!");
  scenario.press(keys::kEnter);
  const auto back_at_changes = note_shown(scenario, "INVENTORY SALE CHANGES");
  leave_prompt(scenario);
  ASSERT_EQ(scenario.run(), 0);
  EXPECT_TRUE(*lower_case);
  EXPECT_EQ(stepped, (std::vector<std::string>{"AB123       ", "B2          "}));
  EXPECT_TRUE(*no_more);
  EXPECT_TRUE(*back_at_changes);
}

const WaitingReportHeaders kHeaders{kTitle, kHeading1, kHeading2};
// Reaches the report through the sales menu by handing open_sales to the shared helper.
std::vector<std::string> print_report(const WorkDir& dir) { return test::print_report(dir, open_sales); }
std::vector<std::string> first_header() { return kHeaders.first(); }
std::vector<std::string> later_header() { return kHeaders.later(); }

// No settings file is written beforehand, so the Y found afterwards comes from printing, and the
// other flag is still N. The nine header lines are 0 to 8, a blank is 9 and the total is 10, on a
// full page of 66 lines.
TEST(SalesReport, AnEmptyFilePrintsTheHeaderAndAZeroTotalAndMarksTheReportPrinted) {
  WorkDir dir;
  const std::vector<std::string> printed = print_report(dir);
  ASSERT_EQ(printed.size(), 66u);
  EXPECT_EQ(lines(printed, 0, 9), first_header());
  EXPECT_EQ(printed[9], "");
  EXPECT_EQ(printed[10], "                 TOTAL SALES                                              0.00");
  EXPECT_TRUE(all_empty(printed, 11, 66));
  EXPECT_EQ(dir.read("MQINVTAS.DAT"), tax_settings(0, 'N', 'Y'));
}

TEST(SalesReport, SeventeenFillTheFirstPageAndEighteenEveryLaterOne) {
  struct Case {
    int sales;
    std::size_t total_at;
    std::size_t printed;
  };
  // Each sale takes three lines, after nine header lines on page one and seven on later pages, and
  // a blank line precedes the total. Sixteen sales put the total at 9 + 48 + 1 = 58. Seventeen
  // fill the page, so the total moves to page two at 66 + 7 + 1 = 74; 35 fill two pages and push
  // it to a third, at 140.
  const Case cases[] = {
      {16, 9 + 16 * 3 + 1, 66}, {17, 66 + 7 + 1, 132}, {18, 66 + 7 + 3 + 1, 132}, {17 + 18, 2 * 66 + 7 + 1, 198}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sales);
    WorkDir dir;
    std::vector<data::SaleRecord> sales;
    double total = 0;
    for (int i = 1; i <= c.sales; ++i) {
      // Numbering from S101 keeps every number four characters long, so the order of the records
      // is the order of i.
      sales.push_back(sale("S" + std::to_string(100 + i), i, 2.5, "REF"));
      total += 2.5 * i;
    }
    insert_records(dir, sales);
    const std::vector<std::string> printed = print_report(dir);
    ASSERT_EQ(printed.size(), c.printed);
    EXPECT_EQ(lines(printed, 0, 9), first_header());
    EXPECT_EQ(lines(printed, 9, 3),
              (std::vector<std::string>{
                  "S101          TEST ITEM                   EA              1.00           2.500",
                  "                REF                                                       2.50", ""}));
    for (int i = 1; i <= c.sales; ++i) {
      const int page = i <= 17 ? 0 : 1 + (i - 18) / 18;
      const int on_page = i <= 17 ? i - 1 : (i - 18) % 18;
      const std::size_t at = page == 0 ? 9 + 3 * on_page : 66 * page + 7 + 3 * on_page;
      EXPECT_EQ(printed.at(at).substr(0, 4), "S" + std::to_string(100 + i)) << "sale " << i;
    }
    for (std::size_t page = 1; page * 66 < c.printed; ++page) {
      EXPECT_EQ(lines(printed, page * 66, 7), later_header()) << "page " << page + 1;
    }
    if (c.printed > 66) {
      EXPECT_TRUE(all_empty(printed, 9 + 17 * 3, 66));
    }
    EXPECT_EQ(printed[c.total_at - 1], "");
    EXPECT_EQ(printed[c.total_at], "                 TOTAL SALES                                    " +
                                       data::format_number(total, 14, 2, true));
    EXPECT_TRUE(all_empty(printed, c.total_at + 1, printed.size()));
  }
}

// Anything but N or n counts as consent, even X or a cleared field. Processing takes the 4 sold
// from the 10 on hand and empties the sales file; refusing leaves both alone. Neither answer marks
// the report as printed.
TEST(ProcessingSales, WithoutAFinalReportOnlyNStops) {
  struct Case {
    const char* name;
    std::vector<platform::Key> answer;
    bool processed;
  };
  const Case cases[] = {{"Y", {"Y", keys::kEnter}, true},
                        {"X", {"X", keys::kEnter}, true},
                        {"cleared with Ctrl-D", {keys::kCtrlD}, true},
                        {"Enter on the offered N", {keys::kEnter}, false},
                        {"N", {"N", keys::kEnter}, false},
                        {"n", {"n", keys::kEnter}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    add_item(dir, "A1", 10);
    insert_records(dir, std::vector{sale("A1", 4, 3)});
    Scenario scenario(dir);
    open_sales(scenario, "4");
    const auto asked = note_shown(scenario, "DO YOU WISH TO PROCESS SALES ANYWAY? (Y/N)");
    for (const platform::Key& key : c.answer) scenario.press(key);
    leave_menus(scenario);
    ASSERT_EQ(scenario.run(), 0);
    EXPECT_TRUE(*asked);
    EXPECT_EQ(read_records<data::SaleRecord>(dir).empty(), c.processed);
    EXPECT_EQ(read_records<data::ItemRecord>(dir).at(0).on_hand, c.processed ? 6 : 10);
    EXPECT_EQ(dir.read("MQINVTAS.DAT"), tax_settings(0, 'N', 'N'));
  }
}

// The item-range dialog of a report leaves the function keys on. F10 must not
// then end the question with a blank answer, which would process the sales.
TEST(ProcessingSales, F10DoesNotAnswerTheQuestion) {
  WorkDir dir;
  add_item(dir, "A1", 10);
  insert_records(dir, std::vector{sale("A1", 4, 3)});
  Scenario scenario(dir);
  scenario.enter("3").enter("7").enter().enter();  // the inventory listing, over the whole range
  scenario.enter("9");
  open_sales(scenario, "4");
  const auto asked = note_shown(scenario, "DO YOU WISH TO PROCESS SALES ANYWAY? (Y/N)");
  // If F10 is ignored, Enter accepts the offered N, so the sale stays and the stock remains 10;
  // had F10 answered, the stock would be 6.
  scenario.press(keys::kF10).press(keys::kEnter);
  leave_menus(scenario);
  ASSERT_EQ(scenario.run(), 0);
  EXPECT_TRUE(*asked);
  EXPECT_EQ(read_records<data::SaleRecord>(dir).size(), 1u);
  EXPECT_EQ(read_records<data::ItemRecord>(dir).at(0).on_hand, 10);
}

TEST(ProcessingSales, AfterTheFinalReportNoQuestionIsAsked) {
  WorkDir dir;
  add_item(dir, "A1", 10);
  insert_records(dir, std::vector{sale("A1", 4, 3)});
  Scenario scenario(dir);
  open_sales(scenario, "3");
  scenario.press(keys::kEnter);
  // The script is already inside the sales menu after the report, so the choice is entered
  // directly instead of through open_sales.
  scenario.enter("4");
  bool menu = false;
  // Checked right after the choice, with no answer queued, so a question still on the screen would
  // fail here.
  scenario.keys().check([&](const platform::Video& video) { menu = at_sales_menu(video); });
  leave_menus(scenario);
  ASSERT_EQ(scenario.run(), 0);
  EXPECT_TRUE(menu);
  EXPECT_TRUE(read_records<data::SaleRecord>(dir).empty());
  EXPECT_EQ(read_records<data::ItemRecord>(dir).at(0).on_hand, 6);
}

}  // namespace
}  // namespace inv::test
