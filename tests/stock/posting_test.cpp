// Posting purchases and sales into the item master: the figures each kind of
// transaction leaves in its item, checked on the stored doubles after a real
// processing run, and what posting leaves alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "stock/transaction_scripts.h"
#include "support/scenario.h"

namespace inv::test {
namespace {

struct Transaction {
  bool is_sale;
  double quantity;
  double price;  // unit cost of a purchase, unit price of a sale
};
Transaction bought(double quantity, double unit_cost) { return {false, quantity, unit_cost}; }
Transaction sold(double quantity, double unit_price) { return {true, quantity, unit_price}; }

// Every period figure starts at this, so that the cases show what is added.
constexpr double kStart = 100;

struct Figures {
  double on_hand, unit_cost, last_cost;
  double period_purchases_qty = kStart, period_purchases_cost = kStart;
  double period_sales_qty = kStart, period_sales_amount = kStart, period_cost_of_sales = kStart;
};

struct PostingCase {
  const char* name;
  double on_hand, unit_cost, last_cost;
  std::vector<Transaction> transactions;  // purchases are processed before sales
  Figures after;
};

const std::vector<PostingCase>& posting_cases() {
  static const std::vector<PostingCase> cases = {
      {"purchase averages the cost", 10, 2, 0, {bought(10, 3)}, {20, 2.5, 3, 110, 130}},
      {"purchase onto negative stock", -5, 2, 1, {bought(10, 3)}, {5, 4, 3, 110, 130}},
      {"purchase bringing stock to zero keeps the cost", -10, 2, 1, {bought(10, 3)}, {0, 2, 3, 110, 130}},
      {"purchase leaving exactly 0.01 keeps the cost",
       0,
       2,
       1,
       {bought(0.01, 5)},
       {0.01, 2, 5, kStart + 0.01, kStart + 5 * 0.01}},
      {"zero cost lowers the average and keeps the last cost", 10, 2, 5, {bought(10, 0)}, {20, 1, 5, 110, 100}},
      {"zero cost into no stock keeps the cost", 0, 2, 5, {bought(10, 0)}, {10, 2, 5, 110, 100}},
      {"zero quantity changes only the last cost", 10, 2, 3, {bought(0, 4)}, {10, 2, 4, 100, 100}},
      {"two purchases in a row", 10, 2, 0, {bought(10, 3), bought(20, 4)}, {40, 3.25, 4, 130, 210}},
      {"sale within the stock", 10, 2, 3, {sold(4, 5)}, {6, 2, 3, kStart, kStart, 104, 120, 108}},
      {"sale beyond the stock at the last cost", 10, 2, 3, {sold(15, 5)}, {-5, 3, 3, kStart, kStart, 115, 175, 135}},
      {"sale from no stock", 0, 2, 3, {sold(4, 5)}, {-4, 3, 3, kStart, kStart, 104, 120, 112}},
      {"sale from negative stock", -2, 2, 3, {sold(4, 5)}, {-6, 3, 3, kStart, kStart, 104, 120, 112}},
      {"sale beyond the stock without a last cost", 10, 2, 0, {sold(15, 5)}, {-5, 2, 0, kStart, kStart, 115, 175, 130}},
      {"a last cost of 0.001 is no last cost",
       10,
       2,
       0.001,
       {sold(15, 5)},
       {-5, 2, 0.001, kStart, kStart, 115, 175, 130}},
      {"sale of 1 from exactly 0.01",
       0.01,
       2,
       3,
       {sold(1, 5)},
       {0.01 - 1, 3, 3, kStart, kStart, 101, 105, (kStart + 2 * 0.01) + 3 * (1 - 0.01)}},
      {"sale of exactly the stock", 10, 2, 3, {sold(10, 5)}, {0, 2, 3, kStart, kStart, 110, 150, 120}},
      {"two sales in a row, the second beyond what is left",
       10,
       2,
       3,
       {sold(4, 5), sold(10, 1)},
       {-4, 3, 3, kStart, kStart, 114, 130, 132}},
      {"zero quantity sale changes nothing", 10, 2, 3, {sold(0, 5)}, {10, 2, 3, kStart, kStart, 100, 100, 100}},
      {"purchase then a sale beyond it", 0, 0, 0, {bought(10, 3), sold(15, 4)}, {-5, 3, 3, 110, 130, 115, 160, 145}},
  };
  return cases;
}

std::string case_item_no(std::size_t index) { return "C" + std::to_string(100 + index); }

data::ItemRecord case_item(std::size_t index, const PostingCase& c) {
  data::ItemRecord record = item(case_item_no(index));
  record.unit = "EA";
  record.location = "SHELF 4";
  record.supplier_1 = "S0001";
  record.price = 7.25;
  record.minimum = 2;
  record.on_order = 3;
  record.to_date_sales_qty = 5;
  record.to_date_sales_amount = 6;
  record.on_hand = c.on_hand;
  record.unit_cost = c.unit_cost;
  record.last_cost = c.last_cost;
  record.period_purchases_qty = record.period_purchases_cost = kStart;
  record.period_sales_qty = record.period_sales_amount = record.period_cost_of_sales = kStart;
  return record;
}

// The offsets of the doubles posting may change; every other byte of an item
// must come back as it was.
bool posted_byte(std::size_t offset) {
  for (std::size_t field : {63, 79, 87, 95, 103, 126, 134, 150}) {
    if (offset >= field && offset < field + 8) return true;
  }
  return false;
}

// Processes purchases, then sales, from the menus. Both report flags are "Y",
// so no question is asked. The clock stands still unless `each_look` says
// how far it moves at every look.
void process_both(const WorkDir& dir, std::chrono::milliseconds each_look = {}) {
  Scenario scenario(dir);
  scenario.keys().advance_clock_per_look(each_look);
  open_purchases(scenario, "4");
  scenario.enter("5");
  open_sales(scenario, "4");
  leave_menus(scenario);
  ASSERT_EQ(scenario.run(), 0);
}

TEST(Posting, EachCaseLeavesItsFiguresInTheItem) {
  WorkDir dir;
  dir.write("MQINVTAS.DAT", tax_settings(0, 'Y', 'Y'));
  std::vector<data::ItemRecord> items;
  std::vector<data::PurchaseRecord> purchases;
  std::vector<data::SaleRecord> sales;
  for (std::size_t i = 0; i < posting_cases().size(); ++i) {
    const PostingCase& c = posting_cases()[i];
    items.push_back(case_item(i, c));
    for (const Transaction& t : c.transactions) {
      if (t.is_sale) {
        sales.push_back(sale(case_item_no(i), t.quantity, t.price));
      } else {
        purchases.push_back(purchase(case_item_no(i), t.quantity, t.price));
      }
    }
  }
  // Transactions of items that are not on file are dropped.
  purchases.push_back(purchase("NOT ON FILE", 10, 3));
  sales.push_back(sale("NOT ON FILE", 10, 3));
  insert_records(dir, items);
  insert_records(dir, purchases);
  insert_records(dir, sales);
  const std::vector<std::string> before = read_raw_records(dir, "MQINVMAS.DAT");
  const std::string settings_before = dir.read("MQINVTAS.DAT");

  process_both(dir);

  const std::vector<data::ItemRecord> after = read_records<data::ItemRecord>(dir);
  const std::vector<std::string> raw_after = read_raw_records(dir, "MQINVMAS.DAT");
  ASSERT_EQ(after.size(), posting_cases().size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    const PostingCase& c = posting_cases()[i];
    const Figures& want = c.after;
    const data::ItemRecord& got = after[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(got.on_hand, want.on_hand);
    EXPECT_EQ(got.unit_cost, want.unit_cost);
    EXPECT_EQ(got.last_cost, want.last_cost);
    EXPECT_EQ(got.period_purchases_qty, want.period_purchases_qty);
    EXPECT_EQ(got.period_purchases_cost, want.period_purchases_cost);
    EXPECT_EQ(got.period_sales_qty, want.period_sales_qty);
    EXPECT_EQ(got.period_sales_amount, want.period_sales_amount);
    EXPECT_EQ(got.period_cost_of_sales, want.period_cost_of_sales);
    for (std::size_t offset = 0; offset < raw_after[i].size(); ++offset) {
      if (!posted_byte(offset)) {
        EXPECT_EQ(raw_after[i][offset], before[i][offset]) << "byte " << offset;
      }
    }
  }
  EXPECT_TRUE(read_records<data::PurchaseRecord>(dir).empty());
  EXPECT_TRUE(read_records<data::SaleRecord>(dir).empty());
  EXPECT_EQ(dir.read("MQINVTAS.DAT"), settings_before);
}

TEST(Posting, AnEmptyFileChangesNothingAndProcessingTwicePostsOnce) {
  WorkDir dir;
  dir.write("MQINVTAS.DAT", tax_settings(0, 'Y', 'Y'));
  data::ItemRecord record = item("A1");
  record.on_hand = 1;
  record.unit_cost = 1;
  insert_records(dir, std::vector{record});
  insert_records(dir, std::vector{purchase("A1", 1, 3)});
  insert_records(dir, std::vector{sale("A1", 1, 9)});
  process_both(dir);
  const std::vector<std::string> once = read_raw_records(dir, "MQINVMAS.DAT");
  process_both(dir);
  EXPECT_EQ(read_raw_records(dir, "MQINVMAS.DAT"), once);
  const data::ItemRecord posted = read_records<data::ItemRecord>(dir).at(0);
  EXPECT_EQ(posted.on_hand, 1);
  EXPECT_EQ(posted.unit_cost, 2);
  EXPECT_EQ(posted.period_sales_amount, 9);
}

// Every posted purchase and sale leaves one ledger entry, numbered in the
// order of posting: what was posted, the cost of a sale, and the item just
// before and just after it, so that each item's entries chain from the item
// as it was to the item as it is. A transaction of an item that is not on
// file leaves an entry saying it was dropped.
TEST(Posting, EachTransactionLeavesOneLedgerEntryWithTheItemBeforeAndAfter) {
  WorkDir dir;
  dir.write("MQINVTAS.DAT", tax_settings(0, 'Y', 'Y'));
  struct Expected {
    std::string item_no, kind, reference;
    double quantity, unit_value;
  };
  std::vector<data::ItemRecord> items;
  std::vector<data::PurchaseRecord> purchases;
  std::vector<data::SaleRecord> sales;
  std::vector<Expected> bought_entries, sold_entries;
  for (std::size_t i = 0; i < posting_cases().size(); ++i) {
    const PostingCase& c = posting_cases()[i];
    items.push_back(case_item(i, c));
    for (const Transaction& t : c.transactions) {
      const std::string reference = (t.is_sale ? "S" : "P") + std::to_string(sales.size() + purchases.size());
      if (t.is_sale) {
        sales.push_back(sale(case_item_no(i), t.quantity, t.price, reference));
        sold_entries.push_back({case_item_no(i), "SALE", reference, t.quantity, t.price});
      } else {
        purchases.push_back(purchase(case_item_no(i), t.quantity, t.price, reference));
        bought_entries.push_back({case_item_no(i), "PURCHASE", reference, t.quantity, t.price});
      }
    }
  }
  purchases.push_back(purchase("NOT ON FILE", 10, 3, "LOST P"));
  bought_entries.push_back({"NOT ON FILE", "PURCHASE DROPPED", "LOST P", 10, 3});
  sales.push_back(sale("NOT ON FILE", 4, 5, "LOST S"));
  sold_entries.push_back({"NOT ON FILE", "SALE DROPPED", "LOST S", 4, 5});
  insert_records(dir, items);
  insert_records(dir, purchases);
  insert_records(dir, sales);
  std::map<std::string, std::string> item_now;  // the bytes each entry must start from
  for (const std::string& bytes : read_raw_records(dir, "MQINVMAS.DAT")) item_now[bytes.substr(0, 12)] = bytes;

  process_both(dir);

  std::vector<Expected> expected = bought_entries;
  expected.insert(expected.end(), sold_entries.begin(), sold_entries.end());
  const std::vector<data::LedgerRecord> entries = ledger_entries(dir);
  ASSERT_EQ(entries.size(), expected.size());
  const std::string no_item = item_bytes({});
  for (std::size_t n = 0; n < entries.size(); ++n) {
    const data::LedgerRecord& entry = entries[n];
    const Expected& want = expected[n];
    SCOPED_TRACE(want.reference);
    EXPECT_EQ(entry.sequence, data::sequence_text(n + 1));
    EXPECT_EQ(entry.item_no, data::fit(want.item_no, 12));
    EXPECT_EQ(entry.kind, data::fit(want.kind, 16));
    EXPECT_EQ(entry.reference, data::fit(want.reference, 30));
    EXPECT_EQ(entry.quantity, want.quantity);
    EXPECT_EQ(entry.unit_value, want.unit_value);
    EXPECT_EQ(entry.date, "12-20-2026");
    EXPECT_EQ(entry.time, "09:30:00");
    EXPECT_EQ(entry.user, data::fit("operator", 16));
    EXPECT_EQ(entry.terminal, data::fit("tty9", 16));
    if (want.kind.ends_with("DROPPED")) {
      EXPECT_EQ(item_bytes(entry.before), no_item);
      EXPECT_EQ(item_bytes(entry.after), no_item);
      continue;
    }
    std::string& now = item_now[entry.item_no];
    EXPECT_EQ(item_bytes(entry.before), now);
    now = item_bytes(entry.after);
    const double added = entry.after.period_cost_of_sales - entry.before.period_cost_of_sales;
    EXPECT_NEAR(entry.cost_of_sales, want.kind == "SALE" ? added : 0, 1e-9);
  }
  for (const std::string& bytes : read_raw_records(dir, "MQINVMAS.DAT")) {
    EXPECT_EQ(item_now[bytes.substr(0, 12)], bytes) << "the last entry of " << bytes.substr(0, 12);
  }
  // A sale partly beyond the stock: 10 at the unit cost 2, 5 at the last cost 3.
  const auto split = std::find_if(entries.begin(), entries.end(), [](const data::LedgerRecord& entry) {
    return entry.kind.starts_with("SALE ") && entry.quantity == 15 && entry.before.last_cost == 3;
  });
  ASSERT_NE(split, entries.end());
  EXPECT_EQ(split->cost_of_sales, 35);
  const data::LedgerRecord own = read_records<data::LedgerRecord>(dir).at(0);
  EXPECT_EQ(own.kind, data::fit("LEDGER", 16));
  EXPECT_EQ(own.quantity, static_cast<double>(entries.size()));
}

// More transactions than one commit takes: the walk goes on across commits
// and posts every one exactly once; the emptied files are as small
// afterwards as they were before the transactions came.
TEST(Posting, ManyTransactionsAcrossSeveralCommitsArePostedOnceEach) {
  WorkDir dir;
  dir.write("MQINVTAS.DAT", tax_settings(0, 'Y', 'Y'));
  const auto size_of = [&](const char* name) { return dir.stored_size(name); };
  const std::size_t empty_purchases = size_of("MQINVPUR.DAT"), empty_sales = size_of("MQINVSAL.DAT");
  const int kItems = 7;
  const int kEach = 90;
  std::vector<data::ItemRecord> items;
  for (int i = 0; i < kItems; ++i) items.push_back(item("M" + std::to_string(i)));
  std::vector<data::PurchaseRecord> purchases;
  std::vector<data::SaleRecord> sales;
  // Interleaved, so that each item's transactions are spread over the file's
  // insertion order but visited together in key order.
  for (int n = 0; n < kEach; ++n) {
    for (int i = 0; i < kItems; ++i) {
      purchases.push_back(purchase("M" + std::to_string(i), 2, 1));
      sales.push_back(sale("M" + std::to_string(i), 1, 4));
    }
  }
  insert_records(dir, items);
  insert_records(dir, purchases);
  insert_records(dir, sales);
  ASSERT_GT(size_of("MQINVPUR.DAT"), 5 * empty_purchases);
  // A tenth of a second at every look: a batch ends every few transactions.
  process_both(dir, std::chrono::milliseconds(100));
  for (const data::ItemRecord& got : read_records<data::ItemRecord>(dir)) {
    SCOPED_TRACE(got.item_no);
    EXPECT_EQ(got.on_hand, kEach);
    EXPECT_EQ(got.period_purchases_qty, 2 * kEach);
    EXPECT_EQ(got.period_sales_qty, kEach);
    EXPECT_EQ(got.period_sales_amount, 4 * kEach);
    EXPECT_EQ(got.period_cost_of_sales, kEach);
  }
  EXPECT_TRUE(read_records<data::PurchaseRecord>(dir).empty());
  EXPECT_TRUE(read_records<data::SaleRecord>(dir).empty());
  // On the database the server frees the pages when no older transaction
  // of another station can still see the records (PostgresStoreTest).
  if (!dir.store().on_database()) {
    EXPECT_EQ(size_of("MQINVPUR.DAT"), empty_purchases);
    EXPECT_EQ(size_of("MQINVSAL.DAT"), empty_sales);
  }
}

}  // namespace
}  // namespace inv::test
