// Two stations in two working directories, as on two machines, on one
// database: one posts while the other changes prices, then the other resets
// the period while the first changes prices. Every item must end as the same
// work done in sequence leaves it, and the ledger must agree with the items.
// These run in the runs on the database alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/backups.h"
#include "stock/posting_run.h"
#include "stock/transaction_scripts.h"
#include "support/stations.h"

namespace inv::test {
namespace {

// A new price for every item of fill_business, `base` and up, each saved on
// its own from the price screen (typed over the whole of the price shown),
// then F10 to the menu and the way out.
std::function<void(Scenario&)> change_every_price(int base) {
  return [base](Scenario& scenario) {
    scenario.enter("3").enter("2");
    for (int i = 0; i < kRunItems; ++i) {
      scenario.enter("K" + std::to_string(1000 + i)).type(std::to_string(base + i) + ".250").press(keys::kF10);
    }
    scenario.press(keys::kF10).enter("9").enter("7");
  };
}

// A period reset, with the backup before it; marks once the answer is typed.
void reset_period(Scenario& scenario, const std::function<void()>& mark) {
  scenario.enter("6").enter("6").type("Y");
  mark();
  scenario.press(keys::kEnter).enter("8").enter("7");
}

// Long work and the price changes of the other station: the work from its
// first mark on in a child, the prices meanwhile. True when the prices
// began before the work came to its next mark.
bool at_once(const WorkDir& working, const ChildScript& work, const WorkDir& changing, int base) {
  const auto station = start_child(working, work);
  EXPECT_TRUE(station->wait_for_signal());
  const bool met = !station->signal_given() && !station->ended();
  EXPECT_EQ(run_station(changing, change_every_price(base)), 0);
  EXPECT_TRUE(station->succeeded());
  return met;
}

TEST(PostgresTwoDirectories, PostingPriceChangesAndAResetAtOnceEndAsTheSameWorkInSequence) {
  constexpr int kScale = 4;  // a posting long enough for the saves to meet it
  const OtherEntries kOthers{{"PRICE", 2 * kRunItems}, {"PERIOD RESET", 1}};
  WorkDir original;
  fill_business(original, kScale);

  WorkDir in_sequence;
  copy_business(original, in_sequence);
  const auto run_here = [&](const ChildScript& work) {
    Scenario station(in_sequence);
    work(station, [] {});
    ASSERT_EQ(station.run(), 0);
  };
  run_here(script_processing);
  ASSERT_EQ(run_station(in_sequence, change_every_price(20)), 0);
  run_here(reset_period);
  ASSERT_EQ(run_station(in_sequence, change_every_price(60)), 0);
  const std::vector<std::string> expected = read_raw_records(in_sequence, "MQINVMAS.DAT");
  expect_ledger_agrees(in_sequence, kScale, kOthers);
  for (const data::ItemRecord& changed : read_records<data::ItemRecord>(in_sequence)) {
    EXPECT_EQ(changed.price, std::stoi(changed.item_no.substr(1)) - 1000 + 60.25) << changed.item_no;
    EXPECT_EQ(changed.period_sales_qty, 0) << changed.item_no;
  }

  WorkDir back_office;
  copy_business(original, back_office);
  const std::unique_ptr<WorkDir> shop_floor = WorkDir::station_of(back_office);
  const bool posting_met = at_once(back_office, script_processing, *shop_floor, 20);
  // A reset of a few items is over in moments: whether the prices meet it
  // is left to chance.
  at_once(*shop_floor, reset_period, back_office, 60);

  EXPECT_EQ(read_raw_records(back_office, "MQINVMAS.DAT"), expected);
  EXPECT_TRUE(read_records<data::PurchaseRecord>(*shop_floor).empty());
  EXPECT_TRUE(read_records<data::SaleRecord>(*shop_floor).empty());
  expect_ledger_agrees(*shop_floor, kScale, kOthers);
  // The reset's backup is in the directory of the station that reset.
  EXPECT_TRUE(std::filesystem::exists(shop_floor->file(data::kBackupsFolder)));
  EXPECT_FALSE(std::filesystem::exists(back_office.file(data::kBackupsFolder)));
  EXPECT_TRUE(posting_met) << "the purchases were posted before the prices were changed";
}

}  // namespace
}  // namespace inv::test
