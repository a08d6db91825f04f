// The sample business of sample/, loaded the way the run command loads it
// (invdata import into new data files), holds together and prints: the four
// inventory reports, the purchases and sales reports and the supplier
// listing, through the whole program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/scenario.h"

namespace inv::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// find_last_not_of gives npos for text that is empty or all blanks; adding 1 wraps it to 0, so the
// result is empty.
std::string trimmed(const std::string& text) { return text.substr(0, text.find_last_not_of(' ') + 1); }

// A number as the reports print it with two decimals: 1,234.50.
std::string with_commas(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string digits = text;
  const std::size_t point = digits.find('.');
  const std::size_t first = digits[0] == '-' ? 1 : 0;
  // Commas go in from the right, so an insertion leaves the positions still to come unchanged.
  // 1234567.00 has its point at 7: commas at 4 and then at 1 give 1,234,567.00. The strict
  // comparison, counted from behind a minus sign, keeps 123.00 and -123.00 free of a leading comma
  // and at - 3 from wrapping below zero.
  for (std::size_t at = point; at > first + 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// GoogleTest makes a new fixture for each test, so both tests import the sample afresh. The
// vectors hold what was read back from the data files, not the CSV text, and the tests take most
// expected values from them.
class SampleBusiness : public ::testing::Test {
 protected:
  SampleBusiness() {
    for (const char* file :
         {"MQINVSPL.DAT suppliers", "MQINVMAS.DAT items", "MQINVPUR.DAT purchases", "MQINVSAL.DAT sales"}) {
      const std::string pair = file;
      const std::string name = pair.substr(0, pair.find(' ')), csv = pair.substr(pair.find(' ') + 1);
      // The prefix points invdata at the store of dir_, be it files or a schema. Both output
      // streams go to import.txt, which the next import overwrites, so a failure has to be
      // reported before the loop goes on.
      const std::string command = dir_.store().command_prefix() + INVDATA_BINARY + " import " + dir_.file(name) + " " +
                                  INVENTORY_SOURCE_DIR + "/sample/" + csv + ".csv >" + dir_.file("import.txt") +
                                  " 2>&1";
      const int status = std::system(command.c_str());
      // The fatal ASSERT macros do not compile in a constructor, so after a failed import the
      // remaining steps still run.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << csv << ": " << dir_.read("import.txt");
    }
    items_ = read_records<data::ItemRecord>(dir_);
    suppliers_ = read_records<data::SupplierRecord>(dir_);
    purchases_ = read_records<data::PurchaseRecord>(dir_);
    sales_ = read_records<data::SaleRecord>(dir_);
  }

  // The printed lines of each report, by the text of its title.
  std::map<std::string, std::vector<std::string>> print_every_report() {
    // The keys are queued first and run() is called once, so the seven reports share one printout,
    // which the loop below cuts apart.
    Scenario scenario(dir_);
    scenario.enter("3");
    for (const char* report : {"7", "6", "8"}) scenario.enter(report).enter().enter();
    scenario.enter("5").enter().enter().enter();  // the inventory report asks for its date
    scenario.enter("9");
    scenario.enter("1").enter("3").enter().enter("5");  // purchases report
    scenario.enter("2").enter("3").enter().enter("5");  // sales report
    scenario.enter("4").enter("2").enter("3");          // supplier listing
    scenario.enter("7");
    EXPECT_EQ(scenario.run(), 0);
    EXPECT_FALSE(scenario.script_ended());

    // A report starts with "   ", an empty line and the separator, then
    // its title.
    std::map<std::string, std::vector<std::string>> reports;
    const std::vector<std::string> lines = dir_.printed_lines();
    std::string title;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == "   " && i + 3 < lines.size() && lines[i + 2] == std::string(78, '=') &&
          lines[i + 3].find("  * * *  ") != std::string::npos) {
        const std::string& line = lines[i + 3];
        // The 7 skips "* * *" and two blanks. In "  * * *  INVENTORY LISTING  * * *" start is 9,
        // the closing mark is found at 26, and the 17 characters between are the title.
        const std::size_t start = line.find("* * *  ") + 7;
        title = line.substr(start, line.find("  * * *", start) - start);
      }
      // The title stays set until the next heading, so further pages with the same title join the
      // same entry. Lines before the first heading are dropped.
      if (!title.empty()) reports[title].push_back(lines[i]);
    }
    return reports;
  }

  // The item numbers that start lines of a report, in their order.
  std::vector<std::string> items_listed(const std::vector<std::string>& report) const {
    std::vector<std::string> listed;
    for (const std::string& line : report) {
      for (const auto& item : items_) {
        // The line's first 15 characters are compared with the whole of item_no and three blanks,
        // so this matches only where item_no is padded to 12 characters.
        if (line.compare(0, 15, item.item_no + "   ") == 0) listed.push_back(item.item_no);
      }
    }
    return listed;
  }

  WorkDir dir_;
  std::vector<data::ItemRecord> items_;
  std::vector<data::SupplierRecord> suppliers_;
  std::vector<data::PurchaseRecord> purchases_;
  std::vector<data::SaleRecord> sales_;
};

TEST_F(SampleBusiness, HoldsTogether) {
  EXPECT_GE(items_.size(), 30u);
  EXPECT_EQ(suppliers_.size(), 6u);
  EXPECT_GE(purchases_.size(), 5u);
  EXPECT_GE(sales_.size(), 5u);
  std::set<std::string> supplier_numbers;
  for (const auto& supplier : suppliers_) supplier_numbers.insert(supplier.supplier_no);
  std::map<std::string, const data::ItemRecord*> items;
  std::set<std::string> named;
  int below_minimum = 0, on_order = 0;
  for (const auto& item : items_) {
    items[item.item_no] = &item;
    EXPECT_TRUE(std::none_of(item.item_no.begin(), item.item_no.end(), [](char c) { return std::islower(c); }))
        << item.item_no;
    EXPECT_GT(item.price, item.unit_cost) << item.item_no;
    for (const std::string* supplier : {&item.supplier_1, &item.supplier_2, &item.supplier_3}) {
      // Five blanks are a supplier place left empty, which the check after the loop forbids for
      // the first place.
      if (*supplier == "     ") continue;
      EXPECT_TRUE(supplier_numbers.count(*supplier)) << item.item_no << " names " << *supplier;
      named.insert(*supplier);
    }
    EXPECT_NE(item.supplier_1, "     ") << item.item_no;
    below_minimum += item.on_hand < item.minimum;
    on_order += item.on_order > 0;
  }
  EXPECT_EQ(named, supplier_numbers) << "every supplier supplies something";
  // Without an item below its minimum, EveryReportPrintsIt would compare the minimum report with
  // an empty list and prove little.
  EXPECT_GT(below_minimum, 0);
  EXPECT_GT(on_order, 0);
  const auto copied = [&](const std::string& item_no, const std::string& description, const std::string& unit) {
    // ASSERT leaves only this lambda, so the loops below go on with the next record. It has to
    // come first: items[item_no] would add a null pointer for an unknown number, and the next line
    // would follow it.
    ASSERT_TRUE(items.count(item_no)) << item_no;
    EXPECT_EQ(description, items[item_no]->description) << item_no;
    EXPECT_EQ(unit, items[item_no]->unit) << item_no;
  };
  for (const auto& purchase : purchases_) copied(purchase.item_no, purchase.description, purchase.unit);
  for (const auto& sale : sales_) copied(sale.item_no, sale.description, sale.unit);
}

TEST_F(SampleBusiness, EveryReportPrintsIt) {
  auto reports = print_every_report();
  std::vector<std::string> all_items;
  for (const auto& item : items_) all_items.push_back(item.item_no);

  const auto& listing = reports["INVENTORY LISTING"];
  EXPECT_THAT(items_listed(listing), ElementsAreArray(all_items));
  // The first item as sample/items.csv has it, its columns in an order of
  // their own.
  const auto first = std::find_if(listing.begin(), listing.end(),
                                  [](const std::string& line) { return line.starts_with("ADH-CAULK10 "); });
  ASSERT_NE(first, listing.end());
  EXPECT_EQ(first[0], "ADH-CAULK10    SILICONE CAULK, CLEAR       EA            31.00           24.00");
  EXPECT_EQ(first[1], "                 AISLE 3 SHELF B                          0.00           3.214");
  EXPECT_EQ(first[2], "                 V103                                    3.120           6.490");

  std::vector<std::string> below;
  for (const auto& item : items_) {
    // An item with exactly its minimum on hand, such as 5 of 5, is not expected in the report.
    if (item.on_hand < item.minimum) below.push_back(item.item_no);
  }
  EXPECT_THAT(items_listed(reports["INVENTORY MINIMUM REPORT"]), ElementsAreArray(below));
  EXPECT_THAT(items_listed(reports["INVENTORY ON HAND REPORT"]), ElementsAreArray(all_items));

  const auto& inventory = reports["INVENTORY REPORT"];
  EXPECT_THAT(items_listed(inventory), ElementsAreArray(all_items));
  double total = 0;
  for (const auto& item : items_) total += item.unit_cost * item.on_hand;
  const auto total_line = std::find_if(inventory.begin(), inventory.end(), [](const std::string& line) {
    return line.find("INVENTORY TOTAL") != std::string::npos;
  });
  ASSERT_NE(total_line, inventory.end());
  // The leading blank makes the whole number count: without it an expected 234.50 would also pass
  // on a line ending in 1,234.50. The total is rounded once, after the unrounded products are
  // added.
  EXPECT_TRUE(trimmed(*total_line).ends_with(" " + with_commas(total))) << *total_line;

  // Every waiting purchase and sale, and every supplier, by a text of its own.
  const auto printed_in = [](const std::vector<std::string>& report, const std::string& text) {
    return std::count_if(report.begin(), report.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  ASSERT_EQ(reports.size(), 7u) << "four inventory reports, purchases, sales, suppliers";
  for (const auto& [title, report] : reports) {
    // No inventory title looked up above contains one of these three words, so those reports get
    // the page check alone. A reference may stand on several lines, but a supplier's name on
    // exactly one.
    if (title.find("PURCHASE") != std::string::npos) {
      for (const auto& purchase : purchases_) EXPECT_GT(printed_in(report, trimmed(purchase.reference)), 0);
    } else if (title.find("SALE") != std::string::npos) {
      for (const auto& sale : sales_) EXPECT_GT(printed_in(report, trimmed(sale.reference)), 0);
    } else if (title.find("SUPPLIER") != std::string::npos) {
      for (const auto& supplier : suppliers_) EXPECT_EQ(printed_in(report, trimmed(supplier.name)), 1);
    }
    EXPECT_EQ(report.size() % 66, 0u) << title << " fills its last page";
  }
}

}  // namespace
}  // namespace inv::test
