// Long work shows itself: every job that goes through a whole file shows
// its notice before it touches the first record, with a count of the
// records done out of those to do under it, and the count moves while the
// job runs. The scripted clock moves only when a test makes it, so the
// screens shown are the same on every run.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "stock/transaction_scripts.h"
#include "support/scenario.h"

namespace inv::test {
namespace {

using namespace std::chrono_literals;

constexpr int kRecords = 200;

void fill_items(const WorkDir& dir) {
  std::vector<data::ItemRecord> items;
  for (int i = 0; i < kRecords; ++i) items.push_back(item("I" + std::to_string(1000 + i)));
  insert_records(dir, items);
}

void fill_purchases(const WorkDir& dir) {
  fill_items(dir);
  std::vector<data::PurchaseRecord> purchases;
  for (int i = 0; i < kRecords; ++i) purchases.push_back(purchase("I" + std::to_string(1000 + i % 50), 1, 2));
  insert_records(dir, purchases);
}

void fill_sales(const WorkDir& dir) {
  fill_items(dir);
  std::vector<data::SaleRecord> sales;
  for (int i = 0; i < kRecords; ++i) sales.push_back(sale("I" + std::to_string(1000 + i % 50), 1, 2));
  insert_records(dir, sales);
}

void fill_suppliers(const WorkDir& dir) {
  std::vector<data::SupplierRecord> suppliers;
  for (int i = 0; i < kRecords; ++i) {
    data::SupplierRecord supplier;
    supplier.supplier_no = "S" + std::to_string(1000 + i);
    supplier.name = "SUPPLIER";
    suppliers.push_back(supplier);
  }
  insert_records(dir, suppliers);
}

struct LongJob {
  const char* name;
  void (*fill)(const WorkDir&);
  std::vector<const char*> answers;  // from the main menu to the job, each entered
  const char* notice;
  int count_row;  // the count's row, under the notice
};

// The waiting-transaction reports and posting find both report flags "Y",
// so that processing asks nothing.
const std::vector<LongJob> kJobs = {
    {"PostingPurchases", fill_purchases, {"1", "4"}, "PROCESSING PURCHASES...", 19},
    {"PostingSales", fill_sales, {"2", "4"}, "PROCESSING SALES...", 19},
    {"PurchasesReport", fill_purchases, {"1", "3", ""}, "Printing Report...", 17},
    {"SalesReport", fill_sales, {"2", "3", ""}, "Printing Report...", 17},
    {"InventoryListing", fill_items, {"3", "7", "", ""}, "Printing Report...", 17},
    {"InventoryReport", fill_items, {"3", "5", "", "", ""}, "Printing Report...", 17},
    {"PeriodUsageReport", fill_items, {"6", "3", "", "", ""}, "Printing Report...", 17},
    {"SupplierListing", fill_suppliers, {"4", "2"}, "Printing Report...", 17},
    {"PeriodReset", fill_items, {"6", "6", "Y"}, "Reseting Period to Date Values.", 15},
    {"HistoryReset", fill_items, {"6", "7", "Y"}, "Reseting Sales to Date Values.", 15},
};

// The count on a row, as done and total; -1s when the row holds none.
std::pair<int, int> count_on(const platform::Video& video, int row) {
  std::string text = video.row_text(row);
  std::erase(text, ',');
  std::smatch match;
  if (!std::regex_search(text, match, std::regex("(\\d+) of (\\d+)"))) return {-1, -1};
  return {std::stoi(match[1]), std::stoi(match[2])};
}

class LongWork : public testing::TestWithParam<LongJob> {};

TEST_P(LongWork, ShowsItsNoticeAtOnceAndACountThatMoves) {
  const LongJob& job = GetParam();
  WorkDir dir;
  dir.write("MQINVTAS.DAT", tax_settings(0, 'Y', 'Y'));
  job.fill(dir);
  Scenario scenario(dir);
  for (const char* answer : job.answers) scenario.enter(answer);
  // A tenth of a second passes at every look at the clock.
  scenario.keys().advance_clock_per_look(100ms);
  EXPECT_EQ(scenario.run(), -1);  // the script ends at the menu the job returns to

  const std::vector<platform::Video>& shown = scenario.keys().shown();
  ASSERT_GE(shown.size(), 3u);
  // Shown before the first record was touched: nothing is counted yet.
  EXPECT_TRUE(screen_shows(shown.front(), job.notice));
  EXPECT_NE(shown.front().row_text(job.count_row).find("  0 of 200"), std::string::npos)
      << shown.front().row_text(job.count_row);
  int last = 0;
  for (std::size_t i = 1; i < shown.size(); ++i) {
    SCOPED_TRACE("screen shown " + std::to_string(i));
    EXPECT_TRUE(screen_shows(shown[i], job.notice));
    const auto [done, total] = count_on(shown[i], job.count_row);
    EXPECT_GT(done, last);
    EXPECT_LE(done, kRecords);
    EXPECT_EQ(total, kRecords);
    last = done;
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, LongWork, testing::ValuesIn(kJobs),
                         [](const testing::TestParamInfo<LongJob>& job) { return job.param.name; });

}  // namespace
}  // namespace inv::test
