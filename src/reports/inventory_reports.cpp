/*
 * Prints four reports, each as one call to run_item_report with a header and a callback that
 * prints a single item. The callbacks pair templates with lists of values, so the values must
 * stand in the order of the template's fields, and a column added to one needs its partner in the
 * other. Items arrive as const and are not changed. Two reports need more than the item: the
 * inventory report keeps a running total across callbacks, and the on-hand report reads the price
 * factors from the session's settings, which are loaded before its run starts.
 */
#include "reports/inventory_reports.h"

#include <cmath>

#include "data/report_template.h"
#include "data/settings_files.h"
#include "reports/framework.h"

namespace inv::reports {
namespace {

using data::ItemRecord;
using data::Template;

// The first line of an item in three of the reports: number, description,
// unit and quantity on hand.
const Template kItemOnHand(R"(\          \   \                       \   \ \  ###,###,###.##)");
// Unit cost and extension, under the item's first line.
const Template kCostAndExtension(R"(                                               ###,###,###.###  ###,###,###.##)");

// --- Inventory on hand report ------------------------------------------------

const ReportHeader kOnHandHeader{
    .title = "                   * * *  INVENTORY ON HAND REPORT  * * *          ",
    .empty_line_after_title = true,
    .headings = {"Item No.       Description                Unit         On-Hand          Price",
                 "                 Location                          Price No. 2     Price No.3"}};

// Two line pairs: prices of at most two decimals, and prices of three.
struct PriceLines {
  // The first line of an item, which carries its main price.
  Template item;
  // The second line, with the location and the two prices worked out from the main one.
  Template prices;
};
// The trailing space stands where the other pair has its third decimal, so the decimal points of
// both pairs fall in the same columns and items of either kind can follow each other on a page.
const PriceLines kTwoDecimalPrices{
    Template(R"(\          \   \                       \   \ \  ###,###,###.## ###,###,###.## )"),
    Template(R"(                 \             \                 ###,##,###.## ###,###,###.## )")};
const PriceLines kThreeDecimalPrices{
    Template(R"(\          \   \                       \   \ \  ###,###,###.## ###,###,###.###)"),
    Template(R"(                 \             \                 ##,###,###.### ##,###,###.###)")};

// Prices above 99.999 always print with two decimals; below, a price with a
// third decimal (its thousandths not zero) prints with three.
const PriceLines& price_lines(double price) {
  // The limit itself is not above it: 99.999 goes on to the test below and prints with three
  // decimals, while 100.125 stops here and prints with two.
  if (price > 99.999) return kTwoDecimalPrices;
  // Rounding to whole thousandths first removes the small binary error of the product, which would
  // otherwise leave a remainder on a plain two-decimal price. 12.34 gives 12340, remainder 0, two
  // decimals; 12.345 gives 12345, remainder 5, three decimals.
  return std::fmod(std::round(price * 1000), 10) == 0 ? kTwoDecimalPrices : kThreeDecimalPrices;
}

// --- Inventory minimum report --------------------------------------------------

const ReportHeader kMinimumHeader{
    .title = "                    * * *  INVENTORY MINIMUM REPORT  * * *          ",
    .headings = {"Item No.       Description                Unit         On-Hand         Minimum",
                 "                 Suppliers                                            On Order"}};
const Template kMinimumItem(R"(\          \   \                       \   \ \  ###,###,###.##  ###,###,###.##)");
const Template kMinimumSuppliers(R"(                 \   \  \   \  \   \                            ###,###,###.##)");

// --- Inventory listing -------------------------------------------------------

const ReportHeader kListingHeader{
    .title = "                       * * *  INVENTORY LISTING  * * *              ",
    .headings = {"Item No.       Description                Unit         On-Hand         Minimum",
                 "                 Location                             On-Order       Last-Cost",
                 "                 Suppliers                           Unit Cost           Price"}};
const Template kListingItem(R"(\          \   \                       \   \ \  ###,###,###.##    #,###,###.##)");
const Template kListingLocation(R"(                 \             \                ###,###,###.## ###,###,###.###)");
const Template kListingSuppliers(R"(                 \   \  \   \  \   \           ###,###,###.### ###,###,###.###)");

// --- Inventory report ----------------------------------------------------------

const ReportHeader kInventoryHeader{
    .title = "                        * * *  INVENTORY REPORT  * * *              ",
    .headings = {"Item No.       Description                Unit         On-Hand",
                 "                                                     Unit Cost       Extension"},
    .dated = true};
// One digit wider than the extension column it sums.
const Template kInventoryTotal(R"(                 INVENTORY TOTAL                               ####,###,###.##)");

// Only items strictly below their minimum are listed.
void print_below_minimum(const ItemRecord& item, ReportPrinter& printer) {
  // The filter sits in the callback, so an item left out prints nothing, not even its blank line.
  // With a minimum of 5, an item with 4 on hand is listed and one with 5 is not; with a minimum of
  // 0, only a negative quantity is listed.
  if (!(item.on_hand < item.minimum)) return;
  printer.print(kMinimumItem, {item.item_no, item.description, item.unit, item.on_hand, item.minimum});
  printer.print(kMinimumSuppliers, {item.supplier_1, item.supplier_2, item.supplier_3, item.on_order});
  printer.print("");
}

// Three lines and a blank one for each item, in the order of the three heading lines, with no
// filter and no total.
void print_listing_item(const ItemRecord& item, ReportPrinter& printer) {
  printer.print(kListingItem, {item.item_no, item.description, item.unit, item.on_hand, item.minimum});
  printer.print(kListingLocation, {item.location, item.on_order, item.last_cost});
  printer.print(kListingSuppliers, {item.supplier_1, item.supplier_2, item.supplier_3, item.unit_cost, item.price});
  printer.print("");
}

}  // namespace

void inventory_report(data::Session& session) {
  // The total adds the extensions unrounded; only the printed figures are rounded.
  double total = 0;
  // Both callbacks hold the total by reference, so they may run only while this function is
  // active. The first adds to it item by item and the second prints it, which is right only once
  // the last item has been added.
  run_item_report(session,
                  {.header = kInventoryHeader,
                   .print_item =
                       [&total](const ItemRecord& item, ReportPrinter& printer) {
                         // Kept in a variable so that the printed figure and the total come from
                         // the same product. Two items with an extension of 0.004 each print as
                         // 0.00, yet add up to 0.008 and print as 0.01 in the total.
                         const double extension = item.unit_cost * item.on_hand;
                         total += extension;
                         printer.print(kItemOnHand, {item.item_no, item.description, item.unit, item.on_hand});
                         printer.print(kCostAndExtension, {item.unit_cost, extension});
                         printer.print("");
                       },
                   .print_totals = [&total](ReportPrinter& printer) { printer.print(kInventoryTotal, {total}); }});
}

void minimum_report(data::Session& session) {
  // A plain function serves as the callback, since nothing is carried from one item to the next;
  // without print_totals the report has no total line of its own.
  run_item_report(session, {.header = kMinimumHeader, .print_item = print_below_minimum});
}

void inventory_listing(data::Session& session) {
  run_item_report(session, {.header = kListingHeader, .print_item = print_listing_item});
}

void on_hand_report(data::Session& session) {
  // The factors in force now, whichever station set them.
  data::load_price_factors(session);
  // A reference, not a copy: the callback reads the factors from the session while the report
  // runs.
  const data::Settings& settings = session.settings;
  run_item_report(session,
                  {.header = kOnHandHeader,
                   .break_threshold = 59,
                   .print_item = [&settings](const ItemRecord& item, ReportPrinter& printer) {
                     // The main price alone picks the pair for both lines. With a price of 10.00
                     // and a factor of 0.8555, the second price is 8.555 but still prints with two
                     // decimals.
                     const PriceLines& lines = price_lines(item.price);
                     printer.print(lines.item, {item.item_no, item.description, item.unit, item.on_hand, item.price});
                     // The second and third prices are worked out here from the unrounded main
                     // price; they are not read from the item.
                     printer.print(lines.prices, {item.location, item.price * settings.price_2_factor,
                                                  item.price * settings.price_3_factor});
                     printer.print("");
                   }});
}

}  // namespace inv::reports
