// invdata history and invdata ledger over a directory the program has
// posted and reset in: an item's stock card reads forward to its on hand,
// says where a change outside the ledger breaks it, and the ledger lists
// the entries of a date range in the order they were made.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "stock/transaction_scripts.h"
#include "support/invdata_run.h"
#include "support/scenario.h"

namespace inv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Purchases, then sales, then a period reset, on the given day.
void process_and_reset(const WorkDir& dir, const std::string& day) {
  // The keys are one continuous stream: 5 goes back from the purchases menu to the main menu,
  // where open_sales types its 2, and the closing 7 ends the program at the main menu. A key
  // missing or added here sends all the later ones to the wrong screen. A failed ASSERT_EQ returns
  // from this helper only, not from its caller.
  Scenario scenario(dir, day);
  open_purchases(scenario, "4");
  scenario.enter("5");
  open_sales(scenario, "4");
  scenario.enter("5").enter("6").enter("6").enter("Y");
  scenario.enter("8").enter("7");
  ASSERT_EQ(scenario.run(), 0);
}

// Posts the waiting purchases alone, so entries added after the fixture's reset go on from
// sequence 6.
void process_purchases(const WorkDir& dir, const std::string& day) {
  Scenario scenario(dir, day);
  open_purchases(scenario, "4");
  leave_menus(scenario);
  ASSERT_EQ(scenario.run(), 0);
}

// Sets an item's on hand straight in the item master, as no screen would.
void set_on_hand_behind_the_ledger(const WorkDir& dir, const std::string& item_no, double on_hand) {
  // The order matters: get_equal reads the item, decode fills working from it, and store puts back
  // just the on_hand field before update writes the record, so the other fields stay as they were
  // read.
  recman::RecordManager manager(dir.connect());
  data::DataFiles data(manager);
  ASSERT_EQ(data.open(data.items), 0);
  ASSERT_EQ(data.get_equal(data.items, item_no), 0);
  data.items.decode();
  data.items.working.on_hand = on_hand;
  data.items.store(&data::ItemRecord::on_hand);
  ASSERT_EQ(data.update(data.items), 0);
}

// Each test starts from a new directory that holds the same five ledger entries: the K1 purchases
// PO1 and PO2, the K1 sale INV1, the K2 sale INV2 and the period reset. Sequence numbers, line
// counts and the -7 on hand expected in the tests all follow from this constructor.
class StockCardTest : public ::testing::Test {
 protected:
  StockCardTest() {
    dir_.write("MQINVTAS.DAT", tax_settings(0, 'Y', 'Y'));
    data::ItemRecord bolts = item("K1", "HEX BOLT");
    bolts.unit = "BOX";
    bolts.on_hand = 5;
    bolts.unit_cost = 2;
    insert_records(dir_, std::vector{bolts, item("K2", "NUT")});
    // The average cost moves with each purchase: 5 at 2 and 10 at 3 make 40 over 15, or 2.667; 8
    // more at 4 make 72 over 23, or 3.130.
    insert_records(dir_, std::vector{purchase("K1", 10, 3, "PO1"), purchase("K1", 8, 4, "PO2")});
    // 30 of the 23 then on hand: 7 are costed at the last cost.
    insert_records(dir_, std::vector{sale("K1", 30, 5, "INV1"), sale("K2", 1, 1, "INV2")});
    // A constructor can't hold ASSERT_EQ itself, but the helper can. GoogleTest doesn't run the
    // test body after a fatal failure in the fixture's constructor.
    process_and_reset(dir_, "12-20-2026");
  }
  WorkDir dir_;
};

// On hand runs 5, 15, 23, -7. Entry 4 is missing from the card because it is K2's sale, while the
// reset, which belongs to no single item, is shown.
TEST_F(StockCardTest, PurchasesASaleBeyondTheStockAndAResetReadForwardToTheOnHand) {
  const CommandOutcome run = run_invdata(dir_, {"history", dir_.path(), "K1"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string date_time = "12-20-2026 09:30:00 ";
  EXPECT_THAT(
      run.out_lines(),
      ElementsAre(
          "Stock card of item K1: HEX BOLT (BOX)", "",
          "Sequence     Date       Time     What             Reference                         In         Out  "
          "Cost/Price     On hand   Unit cost",
          "                                 ON HAND BEFORE                                                       "
          "                5.00",
          "000000000001 " + date_time +
              "PURCHASE         PO1                            10.00                   "
              "3.000       15.00       2.667",
          "000000000002 " + date_time +
              "PURCHASE         PO2                             8.00                   "
              "4.000       23.00       3.130",
          "000000000003 " + date_time +
              "SALE             INV1                                       30.00       "
              "5.000       -7.00       4.000",
          "000000000005 " + date_time + "PERIOD RESET     2026-12-20-093000-period", "",
          "Reconciles: read forward from its first entry, the card ends at -7 on hand, as the item master holds."));

  // The CSV form has no title or blank lines: its six rows are the heading, the opening on hand
  // and K1's four entries. Rows end in CR LF, so splitting at the line feed leaves the \r that the
  // comparisons include.
  const CommandOutcome csv = run_invdata(dir_, {"history", dir_.path(), "K1", "--csv"});
  EXPECT_EQ(csv.status, 0);
  const auto rows = csv.out_lines();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], "Sequence,Date,Time,What,Reference,In,Out,Cost/Price,On hand,Unit cost,Changes\r");
  // Exact numbers, as export writes them.
  EXPECT_EQ(rows[2], "000000000001,12-20-2026,09:30:00,PURCHASE,PO1,10,,3,15,2.6666666666666665,\r");
  // With --csv the verdict goes to the error output, so that the rows can be read by another
  // program without a stray line.
  EXPECT_THAT(csv.err, HasSubstr("Reconciles"));
}

// An on hand counted and typed in through item entries is a line of its
// own, with the stock it adds; the card still reconciles.
TEST_F(StockCardTest, AnOnHandTypedInThroughItemEntriesIsALineOfItsOwn) {
  {
    // Description and unit passed, on hand 12 typed.
    Scenario scenario(dir_, "12-21-2026");
    scenario.enter("3").enter("1").enter("K1").press(keys::kEnter).press(keys::kEnter).type("12").press(keys::kF10);
    scenario.press(keys::kEsc).enter("9").enter("7");
    ASSERT_EQ(scenario.run(), 0);
  }
  // Added only after the on hand was typed, so the sale starts from 12 and ends at 10.
  insert_records(dir_, std::vector{sale("K1", 2, 6, "INV3")});
  {
    Scenario scenario(dir_, "12-22-2026");
    open_sales(scenario, "4");
    leave_menus(scenario);
    ASSERT_EQ(scenario.run(), 0);
  }
  const CommandOutcome run = run_invdata(dir_, {"history", dir_.path(), "K1"});
  EXPECT_EQ(run.status, 0) << run.out;
  const auto lines = run.out_lines();
  ASSERT_EQ(lines.size(), 13u) << run.out;
  // The In column holds the difference, not the count typed: from -7 to 12 is 19. The unit cost
  // stays at 4.000.
  EXPECT_EQ(lines[8],
            "000000000006 12-21-2026 09:30:00 ITEM CHANGED                                    19.00              "
            "                 12.00       4.000");
  EXPECT_EQ(lines[9], "             on_hand -7 > 12");
  EXPECT_EQ(lines[10],
            "000000000007 12-22-2026 09:30:00 SALE             INV3                                        2.00       "
            "6.000       10.00       4.000");
  EXPECT_EQ(lines[12],
            "Reconciles: read forward from its first entry, the card ends at 10 on hand, as the item master holds.");
}

TEST_F(StockCardTest, AnOnHandChangedBehindTheLedgerIsNamedWhereTheCardBreaks) {
  // No entry follows this change yet, so it shows only when the card's end is compared with the
  // item master.
  set_on_hand_behind_the_ledger(dir_, "K1", 12);
  CommandOutcome run = run_invdata(dir_, {"history", dir_.path(), "K1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out_lines().back(), "Does not reconcile: the card ends at -7 on hand, the item master holds 12.");

  // A later posting starts from the 12: the card says where it broke.
  insert_records(dir_, std::vector{purchase("K1", 1, 1, "PO3")});
  process_purchases(dir_, "12-21-2026");
  run = run_invdata(dir_, {"history", dir_.path(), "K1"});
  EXPECT_EQ(run.status, 1);
  const auto lines = run.out_lines();
  // Keeps the subtractions from size() below from wrapping round, as the size is unsigned. The
  // last four lines are the entry, its warning, a blank and the verdict.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_THAT(lines[lines.size() - 4], ::testing::StartsWith("000000000006 12-21-2026 09:30:00 PURCHASE         PO3"));
  EXPECT_EQ(lines[lines.size() - 3], "             ! the item held 12 on hand here, where the card stood at -7");
  EXPECT_EQ(lines.back(), "Does not reconcile: the on hand changed outside the ledger before entry 000000000006.");
}

TEST_F(StockCardTest, TheLedgerListsTheEntriesOfADateRangeInTheirOrder) {
  // A0 is not in the item master, so its purchase is posted as PURCHASE DROPPED.
  insert_records(dir_, std::vector{purchase("A0", 1, 1, "PO3")});
  process_purchases(dir_, "12-21-2026");
  // Cuts the sequence and What columns out of each line. The line is a copy, padded to 82
  // characters first, because substr(66, 16) throws when a line is shorter than 66.
  const auto sequences = [](const CommandOutcome& run) {
    std::vector<std::string> found;
    for (std::string line : run.out_lines()) {
      line.resize(82, ' ');
      found.push_back(line.substr(0, 12) + " " + line.substr(66, 16));
    }
    return found;
  };
  CommandOutcome run = run_invdata(dir_, {"ledger", dir_.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(sequences(run), ElementsAre("Sequence     What            ", "000000000001 PURCHASE        ",
                                          "000000000002 PURCHASE        ", "000000000003 SALE            ",
                                          "000000000004 SALE            ", "000000000005 PERIOD RESET    ",
                                          "000000000006 PURCHASE DROPPED"));
  // Both ends of a range belong to it: --from 12-21-2026 keeps that day's entry, and --to
  // 12-20-2026 keeps the five of that day, six lines with the heading.
  run = run_invdata(dir_, {"ledger", dir_.path(), "--from", "12-21-2026"});
  EXPECT_THAT(sequences(run), ElementsAre("Sequence     What            ", "000000000006 PURCHASE DROPPED"));
  run = run_invdata(dir_, {"ledger", dir_.path(), "--to", "12-20-2026", "--csv"});
  EXPECT_EQ(run.out_lines().size(), 6u);
  EXPECT_EQ(run.out_lines()[5].substr(0, 40), "000000000005,12-20-2026,09:30:00,operato");
  // Status 2 is for a wrong command line, apart from the 1 of a card that doesn't reconcile. The
  // first list names its type so that the loop's initializer list can be deduced; the others
  // convert to it.
  for (const std::vector<std::string>& wrong : {std::vector<std::string>{"ledger"},
                                                {"ledger", dir_.path(), "--from", "2026-12-20"},
                                                {"ledger", dir_.path(), "--to"},
                                                {"history", dir_.path()},
                                                {"history", dir_.path(), "ITEM-NUMBER-TOO-LONG"}}) {
    EXPECT_EQ(run_invdata(dir_, wrong).status, 2) << wrong.back();
  }
}

}  // namespace
}  // namespace inv::test
