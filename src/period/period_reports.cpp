/*
 * Prints five item reports that share one pattern: a header, line templates, and a pair of
 * callbacks given to run_item_report. The item callback decides whether an item counts, prints its
 * lines with an empty one after them, and adds to running totals; the other callback prints those
 * totals. The totals are locals captured by reference, so the callbacks are valid only while the
 * report function is running. An item that is passed over is left out of the totals too, so they
 * cover just the items printed.
 */
#include "period/period_reports.h"

#include <utility>

#include "data/report_template.h"
#include "reports/framework.h"

namespace inv::period {
namespace {

using data::ItemRecord;
using data::Template;
using reports::ReportHeader;
using reports::ReportPrinter;

// A figure qualifies an item for a period report only when it is above 0.01.
constexpr double kThreshold = 0.01;

// Every period report is dated and looks for a cancel before each record.
reports::ItemReport period_report(ReportHeader header, decltype(reports::ItemReport::print_item) print_item,
                                  decltype(reports::ItemReport::print_totals) print_totals) {
  // The header is taken by value, so the constant handed in by the report stays as it was.
  header.dated = true;
  return {.header = std::move(header),
          .cancel_before_record = true,
          .print_item = std::move(print_item),
          .print_totals = std::move(print_totals)};
}

// --- Period sales report -------------------------------------------------------

const ReportHeader kSalesHeader{
    .title = "                      * * *  PERIOD SALES REPORT  * * *             ",
    .headings = {"Item No.      Description                Unit         Quantity           Sales",
                 "                                                         Costs"}};
// Values fill a template from left to right: three texts 12, 25 and 3 characters wide, then two
// numbers. The order in the print calls must follow this.
const Template kSalesItem(R"(\          \  \                       \   \ \  ####,###,###.## ####,###,###.##)");
// Filled with the cost of sales alone: the line ends after it.
const Template kSalesCost(R"(                                               ###,###,###.###  ###,###,###.##)");
// The first figure is the cost total, placed under the second heading line's "Costs"; the
// quantities sold are not totalled.
const Template kSalesTotals(R"(                 PERIOD SALES TOTALS            ###,###,###.## ####,###,###.##)");

// --- Period purchases report ---------------------------------------------------

const ReportHeader kPurchasesHeader{
    .title = "                    * * *  PERIOD PURCHASES REPORT  * * *           ",
    .headings = {"Item No.      Description                Unit         Quantity           Costs"}};
const Template kPurchasesItem(R"(\          \  \                       \   \ \   ###,###,###.##  ###,###,###.##)");
// Only the cost has a figure here, so the space below the quantities stays blank.
const Template kPurchasesTotals(R"(                 PERIOD PURCHASES                               ###,###,###.##)");

// --- Period usage report -------------------------------------------------------

const ReportHeader kUsageHeader{
    .title = "                      * * *  PERIOD USAGE REPORT  * * *             ",
    .headings = {"Item No.      Description               Unit  --------- Quantities ----------",
                 "                                              Purchases  Inventory      Sales"}};
// Three quantities share the line, so each gets a picture of 10 characters, where the sales report
// gives its two figures 15 each. The gap before the unit is also one blank shorter.
const Template kUsageItem(R"(\          \  \                       \  \ \ ###,###.## ###,###.## ###,###.##)");
const Template kUsageTotals(R"(                TOTALS                       ###,###.## ###,###.## ###,###.##)");

// --- Last cost report ----------------------------------------------------------

const ReportHeader kLastCostHeader{
    .title = "                     * * *  INVENTORY VALUE REPORT  * * *           ",
    .headings = {"Item No.       Description                Unit         On-Hand",
                 "                                                     Unit Cost       Extension"}};
const Template kLastCostItem(R"(\          \   \                       \   \ \    #,###,###.##)");
// Second line of an item: unit cost with three decimals, then the extension with two, as the
// second heading line names them.
const Template kLastCostValue(R"(                                               ###,###,###.###  ###,###,###.##)");
const Template kLastCostTotal(R"(                 INVENTORY TOTAL                               ####,###,###.##)");

// --- Total sales report --------------------------------------------------------

const ReportHeader kTotalSalesHeader{
    .title = "                    * * *  INVENTORY SALES TO DATE  * * *           ",
    .headings = {"Item No.      Description                Unit         Quantity           Sales"}};
const Template kTotalSalesItem(R"(\          \  \                       \   \ \  ####,###,###.## ####,###,###.##)");
const Template kTotalSalesTotals(R"(                 SALES TOTALS TO DATE          ####,###,###.## ####,###,###.##)");

}  // namespace

// Prints two lines for an item, sales above and cost of sales below, and totals both amounts.
void period_sales_report(data::Session& session) {
  double cost_total = 0;
  double sales_total = 0;
  reports::run_item_report(session,
                           period_report(
                               kSalesHeader,
                               [&](const ItemRecord& item, ReportPrinter& printer) {
                                 // Either amount is enough: sales of 0 with a cost of 5.00 is
                                 // printed. The comparison is strict, so an item with exactly 0.01
                                 // in both is passed over, as is one whose amounts are both
                                 // negative.
                                 if (!(item.period_sales_amount > kThreshold || item.period_cost_of_sales > kThreshold))
                                   return;
                                 printer.print(kSalesItem, {item.item_no, item.description, item.unit,
                                                            item.period_sales_qty, item.period_sales_amount});
                                 printer.print(kSalesCost, {item.period_cost_of_sales});
                                 printer.print("");
                                 cost_total += item.period_cost_of_sales;
                                 sales_total += item.period_sales_amount;
                               },
                               [&](ReportPrinter& printer) {
                                 printer.print(kSalesTotals, {cost_total, sales_total});
                               }));
}

// Lists what was bought in the period, one line an item, with a total of the costs alone.
void period_purchases_report(data::Session& session) {
  double total = 0;
  reports::run_item_report(session, period_report(
                                        kPurchasesHeader,
                                        [&](const ItemRecord& item, ReportPrinter& printer) {
                                          // The cost alone decides: 10 units bought at a cost of 0
                                          // are neither printed nor totalled.
                                          if (!(item.period_purchases_cost > kThreshold)) return;
                                          printer.print(kPurchasesItem,
                                                        {item.item_no, item.description, item.unit,
                                                         item.period_purchases_qty, item.period_purchases_cost});
                                          printer.print("");
                                          total += item.period_purchases_cost;
                                        },
                                        [&](ReportPrinter& printer) { printer.print(kPurchasesTotals, {total}); }));
}

// Sets purchases against sales for each item, in quantities only, and shows the difference as what
// stock had to supply.
void period_usage_report(data::Session& session) {
  double purchases_total = 0;
  double stock_total = 0;
  double sales_total = 0;
  reports::run_item_report(
      session, period_report(
                   kUsageHeader,
                   [&](const ItemRecord& item, ReportPrinter& printer) {
                     // One quantity above the threshold is enough, so items only bought or only
                     // sold appear as well.
                     if (!(item.period_sales_qty > kThreshold || item.period_purchases_qty > kThreshold)) return;
                     // Negative when more was bought than sold.
                     const double taken_from_stock = item.period_sales_qty - item.period_purchases_qty;
                     // The difference goes in the middle column. With 3 bought and 10 sold it
                     // reads 7; with 10 bought and 4 sold it reads -6.
                     printer.print(kUsageItem, {item.item_no, item.description, item.unit, item.period_purchases_qty,
                                                taken_from_stock, item.period_sales_qty});
                     printer.print("");
                     purchases_total += item.period_purchases_qty;
                     // Added with its sign, so items that gained stock offset those that lost it:
                     // 7 and -6 leave 1. Apart from rounding, this total equals the sales total
                     // less the purchases total.
                     stock_total += taken_from_stock;
                     sales_total += item.period_sales_qty;
                   },
                   [&](ReportPrinter& printer) {
                     printer.print(kUsageTotals, {purchases_total, stock_total, sales_total});
                   }));
}

// Values the stock on hand item by item and adds up the extensions; the period figures play no
// part.
void last_cost_report(data::Session& session) {
  double total = 0;
  reports::run_item_report(
      session, period_report(
                   kLastCostHeader,
                   [&](const ItemRecord& item, ReportPrinter& printer) {
                     // Items with nothing on hand, or a negative quantity, are passed over, so a
                     // negative stock never lowers the inventory total.
                     if (!(item.on_hand > kThreshold)) return;
                     // Items never purchased have no last cost: their average cost stands in.
                     const double cost = item.last_cost > kThreshold ? item.last_cost : item.unit_cost;
                     // The cost is multiplied as stored, before the template shortens it to three
                     // decimals. With 12 on hand and a last cost of 2.50 the extension is 30.00;
                     // with a last cost of 0 and an average of 2.00 it is 24.00.
                     const double extension = cost * item.on_hand;
                     printer.print(kLastCostItem, {item.item_no, item.description, item.unit, item.on_hand});
                     printer.print(kLastCostValue, {cost, extension});
                     printer.print("");
                     total += extension;
                   },
                   [&](ReportPrinter& printer) { printer.print(kLastCostTotal, {total}); }));
}

// Unlike the other four reports this one has no threshold, so an item is printed even when its
// quantity and amount are both zero.
void total_sales_report(data::Session& session) {
  double quantity_total = 0;
  double amount_total = 0;
  reports::run_item_report(
      session, period_report(
                   kTotalSalesHeader,
                   [&](const ItemRecord& item, ReportPrinter& printer) {
                     // The current period counts as sold to date.
                     const double quantity = item.period_sales_qty + item.to_date_sales_qty;
                     // A period amount of 40 and an earlier one of 100 print as 140. Neither field
                     // is changed here; the sum exists only for the report.
                     const double amount = item.period_sales_amount + item.to_date_sales_amount;
                     printer.print(kTotalSalesItem, {item.item_no, item.description, item.unit, quantity, amount});
                     printer.print("");
                     quantity_total += quantity;
                     amount_total += amount;
                   },
                   [&](ReportPrinter& printer) {
                     printer.print(kTotalSalesTotals, {quantity_total, amount_total});
                   }));
}

}  // namespace inv::period
