// The five period reports, printed through the period processing menu and
// checked line by line on the printer file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "period/period_test_support.h"
#include "reports/report_lines.h"

namespace inv::test {
namespace {

// kToday is what a report prints when no date is entered, kDate the one the tests type in. They
// differ, so a header with the wrong one fails the comparison.
constexpr const char* kToday = "12-20-2026";
constexpr const char* kDate = "03-31-2027";

// The unnamed namespace keeps this template local to the file, so other test files can define one
// of the same name.
template <class Case>
std::string case_name(const testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

// The header lines of a report's first page, the date after the title.
std::vector<std::string> first_header(const std::string& title, std::vector<std::string> headings,
                                      const std::string& date = kDate) {
  // Six lines besides the headings: four up to the title, then a separator and an empty line. One
  // heading line makes a header of 7 lines, two make 8, and the line positions worked out further
  // down rest on the 7.
  std::vector<std::string> lines{"   ", "", kSeparatorLine, title + date};
  lines.insert(lines.end(), headings.begin(), headings.end());
  lines.push_back(kSeparatorLine);
  lines.push_back("");
  return lines;
}

// The first list is taken by value and extended, so the caller's own list stays as it was.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The trailing blanks count: each of the five titles is padded to 68 characters, so that the ten
// characters of the date end in column 78, level with the last amount column of most reports.
const std::string kSalesTitle = "                      * * *  PERIOD SALES REPORT  * * *             ";
// "Costs" on the second line ends in column 62 under "Quantity", because the cost of sales is
// printed there on a line of its own below the quantity.
const std::vector<std::string> kSalesHeadings{
    "Item No.      Description                Unit         Quantity           Sales",
    "                                                         Costs"};
const std::string kPurchasesTitle = "                    * * *  PERIOD PURCHASES REPORT  * * *           ";
const std::vector<std::string> kPurchasesHeadings{
    "Item No.      Description                Unit         Quantity           Costs"};
const std::string kUsageTitle = "                      * * *  PERIOD USAGE REPORT  * * *             ";
// The three quantities end in columns 55, 66 and 77, so this report is one column narrower than
// the others.
const std::vector<std::string> kUsageHeadings{
    "Item No.      Description               Unit  --------- Quantities ----------",
    "                                              Purchases  Inventory      Sales"};
const std::string kLastCostTitle = "                     * * *  INVENTORY VALUE REPORT  * * *           ";
// Two heading lines for two lines per item: the on-hand quantity ends in column 62 of the first,
// the unit cost and the extension in columns 62 and 78 of the second.
const std::vector<std::string> kLastCostHeadings{
    "Item No.       Description                Unit         On-Hand",
    "                                                     Unit Cost       Extension"};
const std::string kTotalSalesTitle = "                    * * *  INVENTORY SALES TO DATE  * * *           ";
const std::vector<std::string> kTotalSalesHeadings{
    "Item No.      Description                Unit         Quantity           Sales"};

// Description and unit of the period reports' item lines (columns 15 and 43).
Line period_item(const std::string& item_no, std::size_t width = 78) {
  // Columns count from 1. The caller adds the numbers with ending(), which names the column of a
  // number's last character, so they are right-aligned whatever their length.
  return Line(width).at(1, item_no).at(15, "PERIOD ITEM").at(43, "EA");
}

// An item is listed when its sales amount or its cost of sales is above 0.01. The quantity plays
// no part: S5 has none and is still listed.
TEST(PeriodSalesReport, ListsItemsWithSalesOrCostOfSales) {
  WorkDir dir;
  // Fields that are not named stay at zero, so S2 has no sales amount and S5 neither a quantity
  // nor a cost.
  insert_records(dir, std::vector<data::ItemRecord>{
                          with_period("S1", {.sales_qty = 3, .sales_amount = 30, .cost_of_sales = 12.3456}),
                          // A cost of sales without a sales amount is listed with 0.00.
                          with_period("S2", {.sales_qty = 1, .cost_of_sales = 5}),
                          // Exactly 0.01 does not qualify.
                          with_period("S3", {.sales_qty = 1, .sales_amount = 0.01, .cost_of_sales = 0.01}),
                          // Returns only: neither listed nor counted.
                          with_period("S4", {.sales_qty = -1, .sales_amount = -10, .cost_of_sales = -4}),
                          with_period("S5", {.sales_amount = 0.02}),
                          // Purchases alone do not qualify.
                          with_period("S6", {.purchases_qty = 9, .purchases_cost = 90}),
                      });
  const auto lines = print_period_report(dir, kSalesReport, kDate);
  // Each item takes an item line, a cost line and an empty one, with one more empty line before
  // the totals. The total in column 62 is that of the costs, not of the quantities above it:
  // 12.3456 + 5 + 0 = 17.3456, printed as 17.35. Sales are 30 + 0 + 0.02 = 30.02; counting S3
  // would make them 30.03.
  EXPECT_EQ(lines, one_page(concat(first_header(kSalesTitle, kSalesHeadings),
                                   {
                                       period_item("S1").ending(62, "3.00").ending(78, "30.00"),
                                       // The cost of sales alone: the line ends after it.
                                       Line(62).ending(62, "12.346"),
                                       "",
                                       period_item("S2").ending(62, "1.00").ending(78, "0.00"),
                                       Line(62).ending(62, "5.000"),
                                       "",
                                       period_item("S5").ending(62, "0.00").ending(78, "0.02"),
                                       Line(62).ending(62, "0.000"),
                                       "",
                                       "",
                                       Line(78).at(18, "PERIOD SALES TOTALS").ending(62, "17.35").ending(78, "30.02"),
                                   })));
}

// The cost alone decides, and it must be above 0.01. P2 lies on the limit and is left out; P3 at
// 0.011 is just over it and is listed, although it prints as 0.01 too. The negative cost of P4
// does not qualify.
TEST(PeriodPurchasesReport, ListsItemsWithPurchaseCosts) {
  WorkDir dir;
  insert_records(dir, std::vector<data::ItemRecord>{
                          with_period("P1", {.purchases_qty = 10, .purchases_cost = 25.5}),
                          with_period("P2", {.purchases_qty = 1, .purchases_cost = 0.01}),
                          with_period("P3", {.purchases_qty = 1, .purchases_cost = 0.011}),
                          with_period("P4", {.purchases_qty = -2, .purchases_cost = -7}),
                          // A quantity without a cost does not qualify.
                          with_period("P5", {.purchases_qty = 5}),
                      });
  const auto lines = print_period_report(dir, kPurchasesReport, kDate);
  // The total adds the unrounded costs of the listed items: 25.5 + 0.011 = 25.511, printed as
  // 25.51. With P2 it would be 25.52, and with P4 it would drop by 7. Quantities have no total
  // here.
  EXPECT_EQ(lines, one_page(concat(first_header(kPurchasesTitle, kPurchasesHeadings),
                                   {
                                       period_item("P1").ending(62, "10.00").ending(78, "25.50"),
                                       "",
                                       period_item("P3").ending(62, "1.00").ending(78, "0.01"),
                                       "",
                                       "",
                                       Line(78).at(18, "PERIOD PURCHASES").ending(78, "25.51"),
                                   })));
}

// The middle column is sales less purchases, so it is negative when more was bought than sold: U1
// gives 4 - 10 = -6. Either quantity above 0.01 is enough to list an item; U3 has both exactly on
// the limit and is left out.
TEST(PeriodUsageReport, PrintsTheQuantityTakenFromStock) {
  WorkDir dir;
  insert_records(dir, std::vector<data::ItemRecord>{
                          with_period("U1", {.purchases_qty = 10, .sales_qty = 4}),
                          with_period("U2", {.sales_qty = 4}),
                          with_period("U3", {.purchases_qty = 0.01, .sales_qty = 0.01}),
                          with_period("U4", {.purchases_qty = 0.02}),
                          // Amounts alone do not qualify.
                          with_period("U5", {.purchases_cost = 8, .sales_amount = 9}),
                      });
  const auto lines = print_period_report(dir, kUsageReport, kDate);
  // The usage lines have the unit one column further left.
  auto usage_item = [](const std::string& item_no) {
    return Line(77).at(1, item_no).at(15, "PERIOD ITEM").at(42, "EA");
  };
  // The totals cover U1, U2 and U4: purchases 10 + 0 + 0.02 = 10.02, taken from stock -6 + 4 -
  // 0.02 = -2.02, sales 4 + 4 + 0 = 8. U3 would show in the first and last of them, as 10.03 and
  // 8.01.
  EXPECT_EQ(lines,
            one_page(concat(first_header(kUsageTitle, kUsageHeadings),
                            {
                                usage_item("U1").ending(55, "10.00").ending(66, "-6.00").ending(77, "4.00"),
                                "",
                                usage_item("U2").ending(55, "0.00").ending(66, "4.00").ending(77, "4.00"),
                                "",
                                usage_item("U4").ending(55, "0.02").ending(66, "-0.02").ending(77, "0.00"),
                                "",
                                "",
                                Line(77).at(17, "TOTALS").ending(55, "10.02").ending(66, "-2.02").ending(77, "8.00"),
                            })));
}

TEST(LastCostReport, ValuesTheStockAtItsLastCost) {
  // Both costs are set for each record, so that the printed value tells which of them the report
  // used. unit_cost is the average cost that serves when there is no usable last cost.
  auto stock = [](std::string item_no, double on_hand, double last_cost, double unit_cost) {
    data::ItemRecord record = item(std::move(item_no), "VALUED");
    record.unit = "KG";
    record.on_hand = on_hand;
    record.last_cost = last_cost;
    record.unit_cost = unit_cost;
    return record;
  };
  WorkDir dir;
  insert_records(dir, std::vector<data::ItemRecord>{
                          // Without a last cost the average cost stands in.
                          stock("L1", 4, 0, 2.5),
                          // Exactly 0.01 on hand is not in stock.
                          stock("L2", 0.01, 9, 9),
                          stock("L3", 2, 3.125, 1),
                          // A last cost of 0.01 counts as none.
                          stock("L4", 1, 0.01, 7),
                          stock("L5", -3, 2, 2),
                      });
  const auto lines = print_period_report(dir, kLastCostReport, kDate);
  // The first of an item's two lines ends at the on-hand quantity; cost and extension follow on
  // the second.
  auto valued = [](const std::string& item_no, const char* on_hand) {
    return Line(62).at(1, item_no).at(16, "VALUED").at(44, "KG").ending(62, on_hand);
  };
  // L1 is valued at its average cost, 4 x 2.5 = 10, L3 at its last cost, 2 x 3.125 = 6.25, and L4
  // at its average cost again, 1 x 7 = 7, together 23.25. L2 would add 0.09 and the negative stock
  // of L5 would take off 6, so the total also shows that both are left out.
  EXPECT_EQ(lines, one_page(concat(first_header(kLastCostTitle, kLastCostHeadings),
                                   {
                                       valued("L1", "4.00"),
                                       Line(78).ending(62, "2.500").ending(78, "10.00"),
                                       "",
                                       valued("L3", "2.00"),
                                       Line(78).ending(62, "3.125").ending(78, "6.25"),
                                       "",
                                       valued("L4", "1.00"),
                                       Line(78).ending(62, "7.000").ending(78, "7.00"),
                                       "",
                                       "",
                                       Line(78).at(18, "INVENTORY TOTAL").ending(78, "23.25"),
                                   })));
}

// The period figures are not yet part of the to-date figures, so the report has to add the two: T1
// has 10 + 3 = 13 sold for 100.5 + 30 = 130.50. No lower limit applies here, unlike in the period
// sales report.
TEST(TotalSalesReport, ListsEveryItemWithThePeriodAddedToDate) {
  data::ItemRecord sold = with_period("T1", {.sales_qty = 3, .sales_amount = 30});
  sold.to_date_sales_qty = 10;
  sold.to_date_sales_amount = 100.5;
  data::ItemRecord returned = with_period("T3", {.sales_qty = -2, .sales_amount = -20});
  WorkDir dir;
  insert_records(dir, std::vector<data::ItemRecord>{sold, with_period("T2", {}), returned});
  // No date is entered, so the header is expected to carry kToday.
  const auto lines = print_period_report(dir, kTotalSalesReport);
  // Returns count in full: the quantities give 13 + 0 - 2 = 11 and the amounts 130.5 + 0 - 20 =
  // 110.50.
  EXPECT_EQ(lines, one_page(concat(first_header(kTotalSalesTitle, kTotalSalesHeadings, kToday),
                                   {
                                       period_item("T1").ending(62, "13.00").ending(78, "130.50"),
                                       "",
                                       // Never sold: listed all the same.
                                       period_item("T2").ending(62, "0.00").ending(78, "0.00"),
                                       "",
                                       period_item("T3").ending(62, "-2.00").ending(78, "-20.00"),
                                       "",
                                       "",
                                       Line(78).at(18, "SALES TOTALS TO DATE").ending(62, "11.00").ending(78, "110.50"),
                                   })));
}

// --- Pages, cancel, range ------------------------------------------------------

TEST(PeriodPurchasesReport, HoldsTwentySevenItemsOnTheFirstPageAndTwentyEightLater) {
  std::vector<data::ItemRecord> records;
  // P100 to P159, each with quantity 1 and cost 2. Numbers of equal length sort as text in the
  // order they were made, which the positions checked below depend on.
  for (int i = 0; i < 60; ++i) records.push_back(with_period("P" + std::to_string(100 + i), {1, 2}));
  WorkDir dir;
  insert_records(dir, records);
  const auto lines = print_period_report(dir, kPurchasesReport);
  // Each item number begins with P1 and the header and total lines do not contain it, so only item
  // lines are counted: 27 + 28 + 5 = 60.
  EXPECT_EQ(count_per_page(lines, "P1"), (std::vector<int>{27, 28, 5}));
  // Pages are filled up to 66 lines, the last one too. The test stops here on another length,
  // because the lines below are read by fixed index.
  ASSERT_EQ(lines.size(), 3u * 66);
  // 7 + 27 x 2 = 61 lines, then 5 empty ones; 6 + 28 x 2 = 62, then 4.
  EXPECT_EQ(lines[59], period_item("P126").ending(62, "1.00").ending(78, "2.00"));
  // Later pages have one line less above the title, so the heading stands at index 3 and not 4 as
  // on the first page. That line is what makes room for the 28th item.
  EXPECT_EQ(lines[66 + 3], kPurchasesHeadings[0]);
  // The 28th item of the second page: 6 header lines and 27 items of 2 lines put it at index 60.
  // With 27 items on the first page, it is P100 + 27 + 27 = P154.
  EXPECT_EQ(lines[66 + 60], period_item("P154").ending(62, "1.00").ending(78, "2.00"));
  // On the third page 6 header lines and 5 x 2 item lines fill indexes 0 to 15, the extra empty
  // line is 16 and the total 17. It covers all pages: 60 x 2 = 120.
  EXPECT_EQ(lines[132 + 17], Line(78).at(18, "PERIOD PURCHASES").ending(78, "120.00"));
}

struct CancelCase {
  const char* name;
  int polls;  // checks that find no key before C arrives
  // Lines found for P1, P2 and P3, in that order: 1 if the item was printed, 0 if not.
  std::vector<int> listed;
  const char* total;
};

class PeriodReportCancel : public testing::TestWithParam<CancelCase> {};

// The check comes before each record is looked at: the record read when C
// arrives is neither printed nor counted.
TEST_P(PeriodReportCancel, StopsBeforeTheRecordRead) {
  const CancelCase& c = GetParam();
  WorkDir dir;
  // The costs 1, 2 and 4 give a different sum for every selection of items, so the total alone
  // shows which records were counted.
  insert_records(dir, std::vector<data::ItemRecord>{with_period("P1", {1, 1}), with_period("P2", {1, 2}),
                                                    with_period("P3", {1, 4})});
  Scenario scenario(dir);
  scenario.enter("6");
  script_report(scenario, kPurchasesReport);
  // The order of the script matters: C has to come after the keys that start the report and before
  // those that leave the menu, so that it reaches the running report.
  scenario.keys().arrive_after_polls("C", c.polls);
  leave_period_menu(scenario);
  EXPECT_EQ(scenario.run(), 0);
  const auto lines = dir.printed_lines();
  // A cancelled report still prints its total and fills the page, even when C comes before the
  // first record. The checks below index into that page, so another length ends the test.
  ASSERT_EQ(lines.size(), 66u);
  std::vector<int> listed;
  for (const char* item_no : {"P1 ", "P2 ", "P3 "}) listed.push_back(count_per_page(lines, item_no)[0]);
  EXPECT_EQ(listed, c.listed);
  // 7 header lines, 2 lines for each printed item and one empty line. One check without a key lets
  // one item through, so polls is also the number of items: with 1 the total is at index 7 + 2 + 1
  // = 10.
  const std::size_t totals = 7 + 2 * static_cast<std::size_t>(c.polls) + 1;
  EXPECT_EQ(lines[totals - 1], "");
  EXPECT_EQ(lines[totals], Line(78).at(18, "PERIOD PURCHASES").ending(78, c.total));
}

// With 2 polls the checks before P1 and P2 find nothing and the one before P3 finds C: the total
// is 1 + 2 = 3, without the 4 of P3.
INSTANTIATE_TEST_SUITE_P(Cancels, PeriodReportCancel,
                         testing::Values(CancelCase{"AtOnce", 0, {0, 0, 0}, "0.00"},
                                         CancelCase{"AtTheSecond", 1, {1, 0, 0}, "1.00"},
                                         CancelCase{"AtTheThird", 2, {1, 1, 0}, "3.00"}),
                         case_name<CancelCase>);

TEST(PeriodReports, EmptyItemMasterPrintsNothingAndTheMenuComesBack) {
  WorkDir dir;
  Scenario scenario(dir);
  scenario.enter("6").enter(kSalesReport);
  // The checks run inside run(), so they store what they saw in shared flags that the test reads
  // afterwards.
  const auto shown = std::make_shared<bool>(false);
  scenario.keys().check([shown](const platform::Video& video) { *shown = screen_shows(video, "NO RECORDS FOUND!"); });
  // This Enter answers the message; without it the next check would still be looking at the
  // message and not at the menu.
  scenario.enter();
  const auto menu = std::make_shared<bool>(false);
  scenario.keys().check(
      [menu](const platform::Video& video) { *menu = screen_shows(video, "PERIOD PROCESSING MENU"); });
  leave_period_menu(scenario);
  EXPECT_EQ(scenario.run(), 0);
  EXPECT_TRUE(*shown);
  EXPECT_TRUE(*menu);
  // Not even a header may reach the printer, unlike a report cancelled before its first record,
  // which prints a whole page.
  EXPECT_TRUE(dir.printed_lines().empty());
}

}  // namespace
}  // namespace inv::test
