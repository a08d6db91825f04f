// Two stations on one set of files: the test's scenario is one station, and
// at a point of its script a second copy of the program, in a process of
// its own, does its work to the end; then the first goes on. What the second
// did must be in force at the first.
#include "support/stations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stock/transaction_scripts.h"
#include "support/scenario.h"

namespace inv::test {
namespace {

data::ItemRecord stock_item(const std::string& item_no, double on_hand, double unit_cost) {
  data::ItemRecord record = item(item_no);
  record.unit = "EA";
  record.on_hand = on_hand;
  record.unit_cost = unit_cost;
  return record;
}

// --- the settings --------------------------------------------------------------

// Both final reports printed when the first station starts; the second then
// enters a transaction. The first station's processing must ask.
TEST(Stations, ProcessingAsksWhenAnotherStationEnteredATransactionSinceTheReport) {
  struct Case {
    const char* name;
    void (*open)(Scenario&, const char*);
    const char* question;
  };
  const Case cases[] = {
      {"purchases", open_purchases, "DO YOU WISH TO PROCESS PURCHASES ANYWAY? (Y/N)"},
      {"sales", open_sales, "DO YOU WISH TO PROCESS SALES ANYWAY? (Y/N)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    dir.write("MQINVTAS.DAT", tax_settings(0, 'Y', 'Y'));
    insert_records(dir, std::vector{stock_item("T1", 10, 2)});
    Scenario first(dir);
    meanwhile(first, [&] {
      const int status = run_station(dir, [&](Scenario& second) {
        c.open(second, "1");
        second.enter("T1").enter("3").enter("4").enter("SECOND STATION");
        second.press(keys::kF10);
        leave_menus(second);
      });
      EXPECT_EQ(status, 0);
    });
    c.open(first, "4");
    const auto asked = note_shown(first, c.question);
    first.enter("N");
    leave_menus(first);
    EXPECT_EQ(first.run(), 0);
    EXPECT_TRUE(*asked);
    EXPECT_EQ(read_records<data::PurchaseRecord>(dir).size() + read_records<data::SaleRecord>(dir).size(), 1u)
        << "the answer N leaves the transaction waiting";
  }
}

// The second station changes the tax rate; the first station's next purchase
// is taxed at the new rate.
TEST(Stations, APurchaseIsTaxedAtTheRateAnotherStationSet) {
  WorkDir dir;
  dir.write("MQINVTAS.DAT", tax_settings(0, 'N', 'N'));
  insert_records(dir, std::vector{stock_item("T1", 10, 2)});
  Scenario first(dir);
  open_purchases(first, "1");
  meanwhile(first, [&] {
    const int status = run_station(dir, [](Scenario& second) {
      open_purchases(second, "1");
      second.press(keys::kF8).enter("6.5").press(keys::kF10);
      leave_menus(second);
    });
    EXPECT_EQ(status, 0);
  });
  first.enter("T1").enter("1").enter("10").enter("AFTER THE CHANGE");
  first.press(keys::kF10);
  leave_menus(first);
  EXPECT_EQ(first.run(), 0);
  const auto purchases = read_records<data::PurchaseRecord>(dir);
  ASSERT_EQ(purchases.size(), 1u);
  EXPECT_DOUBLE_EQ(purchases[0].unit_cost, 10 * (1 + 0.065));
}

}  // namespace
}  // namespace inv::test
