// Purchases: entry with the tax, changes with stepping and deleting, the
// purchases report on paper, and the question before processing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/report_template.h"
#include "stock/transaction_scripts.h"
#include "support/scenario.h"

namespace inv::test {
namespace {

// The report tests compare whole printed lines with these texts, so the spacing counts as much as
// the words: a column moved in the report has to be moved here too.
const char* const kTitle = "                        * * *  PURCHASES REPORT  * * *              ";
const char* const kHeading1 = "Item No.      Description                Unit         Quantity       Unit Cost";
const char* const kHeading2 = "                Reference                                           Total Cost";

// Puts one item on file for a purchase to refer to. Stock starts at 0 unless the test is about
// processing, where a non-zero start shows that the purchase was added to it and did not replace
// it.
void add_item(const WorkDir& dir, const std::string& item_no, double on_hand = 0) {
  data::ItemRecord record = item(item_no);
  record.unit = "EA";
  record.on_hand = on_hand;
  insert_records(dir, std::vector{record});
}

// At the item-number prompt: the number, then quantity, unit cost and
// reference on PURINS, Enter after each (past the last field saves).
void type_purchase(Scenario& scenario, const std::string& item_no, const std::string& quantity,
                   const std::string& unit_cost, const std::string& reference) {
  // Expects the prompt to be open and leaves the program at the same prompt after the save, so
  // calls can follow one another without a key between them.
  scenario.enter(item_no).enter(quantity).enter(unit_cost).enter(reference);
}

// From the item-number prompt back to the main menu and out.
void leave_prompt(Scenario& scenario) {
  scenario.press(keys::kF10);
  leave_menus(scenario);
}

// The comparison with the limit is strict: a rate of exactly 0.0001 leaves a cost of 5 at 5, while
// 0.0002 makes it 5.001, which is stored with all its decimals. Each rate gets a directory of its
// own, so the one purchase found is the one typed in that case.
TEST(PurchasesEntry, TheTaxRateAbove0Point0001IsAddedToTheCostUnrounded) {
  struct Case {
    const char* settings_rate;
    double rate;
    const char* typed_cost;
    // Written as the product, not as a rounded literal, because the stored double is compared for
    // exact equality: 10 at 6 percent is 10 * (1 + 0.06).
    double stored_cost;
  };
  const Case cases[] = {
      {" 0.0000", 0, "10", 10},
      {" 0.0001", 0.0001, "5", 5},
      {" 0.0002", 0.0002, "5", 5 * (1 + 0.0002)},
      {" 0.0600", 0.06, "10", 10 * (1 + 0.06)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings_rate);
    WorkDir dir;
    dir.write("MQINVTAS.DAT", tax_settings(c.rate, 'Y', 'N'));
    // Makes sure that the rate stands in the file with the four decimals meant. If it were written
    // differently, the two cases at the limit would test some other rate and could still pass.
    ASSERT_EQ(dir.read("MQINVTAS.DAT").substr(0, 7), c.settings_rate);
    add_item(dir, "A1");
    Scenario scenario(dir);
    open_purchases(scenario, "1");
    type_purchase(scenario, "A1", "4", c.typed_cost, "INVOICE 7");
    leave_prompt(scenario);
    ASSERT_EQ(scenario.run(), 0);
    const auto purchases = read_records<data::PurchaseRecord>(dir);
    ASSERT_EQ(purchases.size(), 1u);
    EXPECT_EQ(purchases[0].item_no, "A1          ");
    EXPECT_EQ(purchases[0].quantity, 4);
    EXPECT_EQ(purchases[0].unit_cost, c.stored_cost);
    EXPECT_EQ(purchases[0].reference, data::fit("INVOICE 7", 20));
    // Description and unit are not typed on the form, so finding them here shows that entry fills
    // them from the item. The texts are padded with spaces to the width of their field.
    EXPECT_EQ(purchases[0].description, data::fit("TEST ITEM", 25));
    EXPECT_EQ(purchases[0].unit, "EA ");
    // A new purchase turns the printed flag back to N.
    EXPECT_EQ(dir.read("MQINVTAS.DAT"), tax_settings(c.rate, 'N', 'N'));
  }
}

// Entry finds AB123 when ab123 is typed and stores the number as the item has it. The changes
// screen is stricter and takes the number as typed, as a test further down shows.
TEST(PurchasesEntry, LowerCaseNumbersFindTheItemAndUnknownOnesAreRefused) {
  WorkDir dir;
  add_item(dir, "AB123");
  Scenario scenario(dir);
  open_purchases(scenario, "1");
  scenario.enter("nothing");
  // Keys and notes are only queued up to run(), which plays them in order. The note therefore
  // looks at the screen between the unknown number and the Enter that dismisses the message, and
  // its result can be read only after the run.
  const auto not_found = note_shown(scenario, "ITEM NUMBER NOT FOUND!");
  scenario.press(keys::kEnter);
  type_purchase(scenario, "ab123", "1", "2", "R");
  leave_prompt(scenario);
  ASSERT_EQ(scenario.run(), 0);
  EXPECT_TRUE(*not_found);
  const auto purchases = read_records<data::PurchaseRecord>(dir);
  ASSERT_EQ(purchases.size(), 1u);
  EXPECT_EQ(purchases[0].item_no, "AB123       ");
}

// The key is pressed in the unit cost field with a 7 typed but not entered, and the reference
// never reached. F6 and F10 save even from there; Esc, F4 and F8 drop the purchase. All five
// return to the item-number prompt, which leave_prompt relies on.
TEST(PurchasesEntry, HowTheFormEndsDecidesWhetherThePurchaseIsSaved) {
  struct Case {
    const char* name;
    platform::Key key;
    bool saved;
  };
  const Case cases[] = {{"Esc", keys::kEsc, false},
                        {"F4", keys::kF4, false},
                        {"F8", keys::kF8, false},
                        {"F6", keys::kF6, true},
                        {"F10", keys::kF10, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    add_item(dir, "A1");
    Scenario scenario(dir);
    open_purchases(scenario, "1");
    scenario.enter("A1").enter("3").type("7").press(c.key);
    const auto back_at_prompt = note_shown(scenario, "INVENTORY PURCHASES ENTRY");
    leave_prompt(scenario);
    ASSERT_EQ(scenario.run(), 0);
    EXPECT_TRUE(*back_at_prompt);
    EXPECT_EQ(read_records<data::PurchaseRecord>(dir).size(), c.saved ? 1u : 0u);
  }
}

// No item is on file here, which does no harm: the empty number is turned down with one beep
// before a purchase can begin, and the prompt stays open for another number.
TEST(PurchasesEntry, AnEmptyNumberBeepsAndAsksAgain) {
  WorkDir dir;
  Scenario scenario(dir);
  open_purchases(scenario, "1");
  scenario.press(keys::kEnter);
  const auto still_asking = note_shown(scenario, "Inventory Item No.");
  leave_prompt(scenario);
  ASSERT_EQ(scenario.run(), 0);
  EXPECT_TRUE(*still_asking);
  EXPECT_EQ(scenario.beeps(), 1);
  EXPECT_TRUE(read_records<data::PurchaseRecord>(dir).empty());
}

// F8 acts differently by place: inside the form it abandons the purchase, at the item-number
// prompt it opens the tax rate. The rate typed as 6 is stored as 0.06 and applies without leaving
// entry, so a cost of 10 is saved as 10.6.
TEST(PurchasesEntry, F8RunsTheTaxRateScreenAndTheNewRateTaxesTheNextPurchase) {
  WorkDir dir;
  add_item(dir, "A1");
  Scenario scenario(dir);
  open_purchases(scenario, "1");
  scenario.press(keys::kF8);
  scenario.enter("6");  // a percentage: 0.06
  const auto redrawn = note_shown(scenario, "F8 = CHANGE TAX    F10 = MENU");
  type_purchase(scenario, "A1", "1", "10", "R");
  leave_prompt(scenario);
  ASSERT_EQ(scenario.run(), 0);
  EXPECT_TRUE(*redrawn);
  const auto purchases = read_records<data::PurchaseRecord>(dir);
  ASSERT_EQ(purchases.size(), 1u);
  EXPECT_EQ(purchases[0].unit_cost, 10 * (1 + 0.06));
  EXPECT_EQ(dir.read("MQINVTAS.DAT"), tax_settings(0.06, 'N', 'N'));
}

// The cost on file already includes the tax. Entry turns 10 into 10.6; if saving the change taxed
// it once more, the result would be 11.236.
TEST(PurchaseChanges, ASavedChangeDoesNotAddTheTaxAgain) {
  struct Case {
    const char* name;
    // Three Enters pass quantity, unit cost and reference, and the last one saves, as on the entry
    // form. F10 ends the form from its first field.
    std::vector<platform::Key> keys;  // on PURCGE, nothing edited
  };
  const Case cases[] = {{"Enter through every field", {keys::kEnter, keys::kEnter, keys::kEnter}},
                        {"F10 at once", {keys::kF10}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    dir.write("MQINVTAS.DAT", tax_settings(0.06, 'N', 'N'));
    add_item(dir, "A1");
    Scenario scenario(dir);
    open_purchases(scenario, "1");
    type_purchase(scenario, "A1", "2", "10", "R");
    // F10 leaves the entry prompt for the purchases menu, 2 picks the changes there, and A1 brings
    // up the purchase just entered. Both steps run in one session, so the change works on what
    // entry has just stored.
    scenario.press(keys::kF10).enter("2").enter("A1");
    for (const platform::Key& key : c.keys) scenario.press(key);
    leave_prompt(scenario);
    ASSERT_EQ(scenario.run(), 0);
    const auto purchases = read_records<data::PurchaseRecord>(dir);
    ASSERT_EQ(purchases.size(), 1u);
    // The tolerance only absorbs differences in the last bits of the double; a second tax would be
    // off by more than 0.6.
    EXPECT_NEAR(purchases[0].unit_cost, 10.6, 1e-9);
    EXPECT_EQ(purchases[0].quantity, 2);
  }
}

// The second purchase is there to show that the save touches one record only: its raw bytes must
// come back identical. Of the two report flags just the first, that of purchases, turns to N,
// since a printed purchases report no longer matches the file.
TEST(PurchaseChanges, AnEditedPurchaseIsUpdatedInPlaceAndTheFlagTurnsToN) {
  WorkDir dir;
  dir.write("MQINVTAS.DAT", tax_settings(0.06, 'Y', 'Y'));
  insert_records(dir, std::vector{purchase("A1", 2, 3, "FIRST"), purchase("B2", 5, 6, "OTHER")});
  const std::vector<std::string> raw_before = read_raw_records(dir, "MQINVPUR.DAT");
  Scenario scenario(dir);
  open_purchases(scenario, "2");
  scenario.enter("A1").enter("8").enter("4").enter("SECOND");
  leave_prompt(scenario);
  ASSERT_EQ(scenario.run(), 0);
  const auto purchases = read_records<data::PurchaseRecord>(dir);
  ASSERT_EQ(purchases.size(), 2u);
  EXPECT_EQ(purchases[0].quantity, 8);
  EXPECT_EQ(purchases[0].unit_cost, 4);  // as typed: the tax is added at entry only
  EXPECT_EQ(purchases[0].reference, data::fit("SECOND", 20));
  EXPECT_EQ(read_raw_records(dir, "MQINVPUR.DAT")[1], raw_before[1]);
  // The reserved bytes of the record changed stay as they were.
  const std::string raw_after = read_raw_records(dir, "MQINVPUR.DAT")[0];
  EXPECT_EQ(raw_after[48], raw_before[0][48]);
  EXPECT_EQ(raw_after.substr(77), raw_before[0].substr(77));
  EXPECT_EQ(dir.read("MQINVTAS.DAT"), tax_settings(0.06, 'N', 'Y'));
}

// F6 walks the whole file and does not stop at the number asked for: from the first AB123 it goes
// to the second, then on to C9. One more F6 finds nothing, shows the message, and Enter leads back
// to the prompt with all three records still on file.
TEST(PurchaseChanges, NumbersAreLookedUpAsTypedAndF6StepsToTheEnd) {
  WorkDir dir;
  insert_records(dir, std::vector{purchase("AB123", 1, 1), purchase("AB123", 2, 1), purchase("C9", 3, 1)});
  Scenario scenario(dir);
  open_purchases(scenario, "2");
  scenario.enter("ab123");
  const auto lower_case = note_shown(scenario, "RECORD NOT FOUND!");
  scenario.press(keys::kEnter).enter("AB123");
  std::vector<std::string> stepped;
  const auto note_quantity = [&] {
    // The check is queued like a key, so each call records the quantity on the screen at that
    // point of the run. It holds `stepped` by reference, which therefore has to outlive run().
    scenario.keys().check([&](const platform::Video& video) { stepped.push_back(screen_text(video, 17, 49, 10)); });
  };
  note_quantity();
  scenario.press(keys::kF6);
  note_quantity();
  scenario.press(keys::kF6);
  note_quantity();
  scenario.press(keys::kF6);
  const auto no_more = note_shown(scenario, "NO MORE RECORDS!");
  scenario.press(keys::kEnter);
  const auto back_at_changes = note_shown(scenario, "INVENTORY PURCHASE CHANGES");
  leave_prompt(scenario);
  ASSERT_EQ(scenario.run(), 0);
  EXPECT_TRUE(*lower_case);
  EXPECT_EQ(stepped, (std::vector<std::string>{"      1.00", "      2.00", "      3.00"}));
  EXPECT_TRUE(*no_more);
  EXPECT_TRUE(*back_at_changes);
  EXPECT_EQ(read_records<data::PurchaseRecord>(dir).size(), 3u);
}

// The question takes a single key without Enter, and anything but y or Y keeps the record. The
// flag follows the outcome: a deletion turns it to N, a refusal leaves the printed report valid
// and the flag at Y.
TEST(PurchaseChanges, OnlyYDeletesAfterTheQuestion) {
  struct Case {
    const char* name;
    platform::Key answer;
    bool deleted;
  };
  const Case cases[] = {{"n", "n", false}, {"N", "N", false}, {"x", "x", false}, {"Enter", keys::kEnter, false},
                        {"y", "y", true},  {"Y", "Y", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    dir.write("MQINVTAS.DAT", tax_settings(0, 'Y', 'Y'));
    insert_records(dir, std::vector{purchase("A1", 1, 1), purchase("B2", 2, 2)});
    Scenario scenario(dir);
    open_purchases(scenario, "2");
    scenario.enter("B2").press(keys::kF4);
    const auto asked = note_shown(scenario, "DELETE THIS RECORD? (Y/N)");
    scenario.press(c.answer);
    leave_prompt(scenario);
    ASSERT_EQ(scenario.run(), 0);
    EXPECT_TRUE(*asked);
    const auto purchases = read_records<data::PurchaseRecord>(dir);
    ASSERT_EQ(purchases.size(), c.deleted ? 1u : 2u);
    EXPECT_EQ(purchases[0].item_no, "A1          ");
    EXPECT_EQ(dir.read("MQINVTAS.DAT"), tax_settings(0, c.deleted ? 'N' : 'Y', 'Y'));
  }
}

// With the flag at Y, the first purchase entered turns it to N and writes the file once. The
// second purchase, the change and the deletion then find N already there and write nothing, so the
// count stays at 1; starting from N it stays at 0.
TEST(SettingsFileOfPurchases, IsWrittenOnlyWhenTheFlagChanges) {
  struct Case {
    const char* name;
    char flag;
    int writes;
  };
  // Each run enters two purchases, changes one and deletes one.
  const Case cases[] = {{"flag already N", 'N', 0}, {"flag Y", 'Y', 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    dir.write("MQINVTAS.DAT", tax_settings(0, c.flag, 'N'));
    add_item(dir, "A1");
    // The scenario reaches the directory through this wrapper, which counts how often a file is
    // replaced. Comparing the contents alone could not tell a needless rewrite from no write.
    CountingFiles files(dir);
    Scenario scenario(files, dir);
    open_purchases(scenario, "1");
    type_purchase(scenario, "A1", "1", "1", "R");
    type_purchase(scenario, "A1", "2", "2", "R");
    scenario.press(keys::kF10).enter("2");
    scenario.enter("A1").enter("5").enter("5").enter("R");
    scenario.enter("A1").press(keys::kF4).press("y");
    leave_prompt(scenario);
    ASSERT_EQ(scenario.run(), 0);
    EXPECT_EQ(read_records<data::PurchaseRecord>(dir).size(), 1u);
    EXPECT_EQ(files.replaced("MQINVTAS.DAT"), c.writes);
    EXPECT_EQ(dir.read("MQINVTAS.DAT"), tax_settings(0, 'N', 'N'));
  }
}

// The shared report helpers build the page headers from these three lines: nine lines on the first
// page and seven on later ones, the sizes that the line numbers in the tests below are reckoned
// from.
const WaitingReportHeaders kHeaders{kTitle, kHeading1, kHeading2};
std::vector<std::string> print_report(const WorkDir& dir) { return test::print_report(dir, open_purchases); }
std::vector<std::string> first_header() { return kHeaders.first(); }
std::vector<std::string> later_header() { return kHeaders.later(); }

// Even without purchases a full page of 66 lines comes out: nine of header, an empty one, the
// total, and empty lines to the end. The flag turns to Y here as well, so an empty report counts
// as printed.
TEST(PurchasesReport, AnEmptyFilePrintsTheHeaderAndAZeroTotalAndMarksTheReportPrinted) {
  WorkDir dir;
  const std::vector<std::string> printed = print_report(dir);
  ASSERT_EQ(printed.size(), 66u);
  EXPECT_EQ(lines(printed, 0, 9), first_header());
  EXPECT_EQ(printed[9], "");
  EXPECT_EQ(printed[10], "                 TOTAL PURCHASES                                          0.00");
  EXPECT_TRUE(all_empty(printed, 11, 66));
  EXPECT_EQ(dir.read("MQINVTAS.DAT"), tax_settings(0, 'Y', 'N'));
}

TEST(PurchasesReport, EighteenFillTheFirstPageAndTheTotalStandsUnderTheNextHeader) {
  struct Case {
    int purchases;
    // Counted from 0 over all pages. For 19 purchases: 66 lines of page 1, 7 of header, 3 for the
    // last purchase and an empty line put the total at 77.
    std::size_t total_at;
    std::size_t printed;
  };
  const Case cases[] = {{17, 9 + 17 * 3 + 1, 66}, {18, 66 + 7 + 1, 132}, {19, 66 + 7 + 3 + 1, 132}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.purchases);
    WorkDir dir;
    std::vector<data::PurchaseRecord> purchases;
    double total = 0;
    for (int i = 1; i <= c.purchases; ++i) {
      // Starting at 101 keeps the numbers equally long, so their order as text is also their order
      // as numbers and purchase i can be looked for at a computed line. Multiples of 2.5 are exact
      // in a double, so the total has no rounding of its own.
      purchases.push_back(purchase("P" + std::to_string(100 + i), i, 2.5, "REF"));
      total += 2.5 * i;
    }
    insert_records(dir, purchases);
    const std::vector<std::string> printed = print_report(dir);
    ASSERT_EQ(printed.size(), c.printed);
    EXPECT_EQ(lines(printed, 0, 9), first_header());
    EXPECT_EQ(lines(printed, 9, 3),
              (std::vector<std::string>{
                  "P101          TEST ITEM                   EA              1.00           2.500",
                  "                REF                                                       2.50", ""}));
    // Each purchase's first line starts with its number, page 1 holding 18.
    for (int i = 1; i <= c.purchases; ++i) {
      // Purchase 18 starts at 9 + 51 = 60 on the first page, purchase 19 at 66 + 7 = 73, right
      // under the second header.
      const std::size_t at = i <= 18 ? 9 + 3 * (i - 1) : 66 + 7 + 3 * (i - 19);
      EXPECT_EQ(printed.at(at).substr(0, 4), "P" + std::to_string(100 + i)) << "purchase " << i;
    }
    if (c.printed > 66) {
      EXPECT_TRUE(all_empty(printed, 9 + 18 * 3, 66));
      EXPECT_EQ(lines(printed, 66, 7), later_header());
    }
    EXPECT_EQ(printed[c.total_at - 1], "");
    EXPECT_EQ(printed[c.total_at], "                 TOTAL PURCHASES                              " +
                                       data::format_number(total, 16, 2, true));
    EXPECT_TRUE(all_empty(printed, c.total_at + 1, printed.size()));
  }
}

// With a quantity of 1 and costs of 1 to 8, the total shows how many were printed: the first five
// give 15.00, all eight would give 36.00. Cancelling ends the list but not the report, which still
// gets its total and its flag.
TEST(PurchasesReport, CancelAfterTheFifthPrintsTheirTotalAndStillMarksTheReportPrinted) {
  WorkDir dir;
  std::vector<data::PurchaseRecord> purchases;
  for (int i = 1; i <= 8; ++i) purchases.push_back(purchase("P" + std::to_string(i), 1, i));
  insert_records(dir, purchases);
  Scenario scenario(dir);
  open_purchases(scenario, "3");
  scenario.press(keys::kEnter);
  // The report looks for a waiting key once after each purchase; C shows
  // up at the fifth look.
  scenario.keys().arrive_after_polls("c", 4);
  leave_menus(scenario);
  ASSERT_EQ(scenario.run(), 0);
  const std::vector<std::string> printed = dir.printed_lines();
  ASSERT_EQ(printed.size(), 66u);
  EXPECT_EQ(printed[9 + 4 * 3].substr(0, 2), "P5");
  EXPECT_EQ(printed[9 + 5 * 3], "");
  EXPECT_EQ(printed[9 + 5 * 3 + 1], "                 TOTAL PURCHASES                                         15.00");
  EXPECT_EQ(dir.read("MQINVTAS.DAT"), tax_settings(0, 'Y', 'N'));
}

// No settings are written here, so the report flag is N and the question appears. Unlike the one
// for deleting, it is a field that offers N and is confirmed with Enter. A refusal leaves the
// purchase waiting and the stock at 1; going on empties the file and makes the stock 1 + 4 = 5.
TEST(ProcessingPurchases, WithoutAFinalReportOnlyYGoesOn) {
  struct Case {
    const char* name;
    std::vector<platform::Key> answer;
    bool processed;
  };
  const Case cases[] = {{"Y", {"Y", keys::kEnter}, true},
                        {"y", {"y", keys::kEnter}, true},
                        {"Enter on the offered N", {keys::kEnter}, false},
                        {"N", {"N", keys::kEnter}, false},
                        {"X", {"X", keys::kEnter}, false},
                        {"cleared with Ctrl-D", {keys::kCtrlD}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    add_item(dir, "A1", 1);
    insert_records(dir, std::vector{purchase("A1", 4, 3)});
    Scenario scenario(dir);
    open_purchases(scenario, "4");
    const auto asked = note_shown(scenario, "DO YOU WISH TO PROCESS PURCHASES ANYWAY? (Y/N)");
    for (const platform::Key& key : c.answer) scenario.press(key);
    leave_menus(scenario);
    ASSERT_EQ(scenario.run(), 0);
    EXPECT_TRUE(*asked);
    EXPECT_EQ(read_records<data::PurchaseRecord>(dir).empty(), c.processed);
    EXPECT_EQ(read_records<data::ItemRecord>(dir).at(0).on_hand, c.processed ? 5 : 1);
    // Processing leaves the flag as it was.
    EXPECT_EQ(dir.read("MQINVTAS.DAT"), tax_settings(0, 'N', 'N'));
  }
}

}  // namespace
}  // namespace inv::test
