// Every report over a data file with a damaged page in its middle: the read
// that meets the page fails, and the report ends in the general error
// handling with its message, not as a short report that looks whole. The
// run leaves the file and the reason for the line after the terminal.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/scenario.h"

namespace inv::test {
namespace {

constexpr int kRecords = 300;
constexpr std::size_t kPage = 4096;  // the data files' page size

// Overwrites the start of the page that holds `text` (the 150th record's
// bytes), leaving the pages before and after it sound.
void damage_page_holding(const std::string& path, std::string_view text) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::size_t at = bytes.find(text);
  ASSERT_NE(at, std::string::npos);
  ASSERT_GT(at, kPage) << "not on the first page";
  file.seekp(static_cast<std::streamoff>(at / kPage * kPage));
  file.write(std::string(16, '\xEE').data(), 16);
  ASSERT_TRUE(file.good());
}

// The middle record carries the mark in its record bytes only, never in a
// key; in small letters, so that the text index of items and suppliers,
// which keeps its copy of the text in capitals, does not hold it too.
std::string mark(int i) { return i == kRecords / 2 ? "mark150" : "PLAIN"; }
std::string number(int i) { return "K" + std::to_string(1000 + i); }

void fill_items(const WorkDir& dir) {
  std::vector<data::ItemRecord> items;
  for (int i = 0; i < kRecords; ++i) items.push_back(item(number(i), mark(i)));
  insert_records(dir, items);
}

template <class Transaction>
void fill_transactions(const WorkDir& dir) {
  std::vector<Transaction> transactions;
  for (int i = 0; i < kRecords; ++i) transactions.push_back({number(i), 1, 2, mark(i), "TEST ITEM", "EA"});
  insert_records(dir, transactions);
}

void fill_suppliers(const WorkDir& dir) {
  std::vector<data::SupplierRecord> suppliers;
  for (int i = 0; i < kRecords; ++i) suppliers.push_back({"S" + std::to_string(1000 + i), mark(i), "", "", "", ""});
  insert_records(dir, suppliers);
}

struct Report {
  const char* name;
  const char* file;  // the data file damaged
  std::function<void(const WorkDir&)> fill;
  std::vector<const char*> choices;  // from the main menu
  bool item_range;
  bool dated;
};

const Report kReports[] = {
    {"inventory report", "MQINVMAS.DAT", fill_items, {"3", "5"}, true, true},
    {"minimum report", "MQINVMAS.DAT", fill_items, {"3", "6"}, true, false},
    {"inventory listing", "MQINVMAS.DAT", fill_items, {"3", "7"}, true, false},
    {"on-hand report", "MQINVMAS.DAT", fill_items, {"3", "8"}, true, false},
    {"period sales report", "MQINVMAS.DAT", fill_items, {"6", "1"}, true, true},
    {"period purchases report", "MQINVMAS.DAT", fill_items, {"6", "2"}, true, true},
    {"usage report", "MQINVMAS.DAT", fill_items, {"6", "3"}, true, true},
    {"last-cost report", "MQINVMAS.DAT", fill_items, {"6", "4"}, true, true},
    {"total sales report", "MQINVMAS.DAT", fill_items, {"6", "5"}, true, true},
    {"purchases report", "MQINVPUR.DAT", fill_transactions<data::PurchaseRecord>, {"1", "3"}, false, true},
    {"sales report", "MQINVSAL.DAT", fill_transactions<data::SaleRecord>, {"2", "3"}, false, true},
    {"supplier listing", "MQINVSPL.DAT", fill_suppliers, {"4", "2"}, false, false},
};

TEST(SqliteDamagedFile, EveryReportEndsInTheGeneralErrorHandlingWithTheFileAndTheReason) {
  for (const Report& report : kReports) {
    SCOPED_TRACE(report.name);
    WorkDir dir;
    report.fill(dir);
    damage_page_holding(dir.file(report.file), "mark150");
    Scenario scenario(dir);
    for (const char* choice : report.choices) scenario.enter(choice);
    if (report.item_range) scenario.enter().enter();
    if (report.dated) scenario.enter();
    std::string boxed;
    scenario.keys().check([&](const platform::Video& video) { boxed = screen_text(video, 21, 25, 31); });
    scenario.enter();

    EXPECT_EQ(scenario.run(), 1);
    EXPECT_EQ(boxed, " ERROR  57 HAS OCCURRED!       ");
    EXPECT_EQ(scenario.exit_detail(), dir.file(report.file) + ": database disk image is malformed");
    EXPECT_FALSE(dir.printed_lines().empty()) << "the report had begun";
  }
}

}  // namespace
}  // namespace inv::test
