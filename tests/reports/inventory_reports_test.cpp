// The four reports of the inventory menu, printed through the whole program
// and checked line by line on the printer file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "reports/report_lines.h"
#include "support/scenario.h"

namespace inv::test {
namespace {

using platform::Key;

constexpr const char* kToday = "12-20-2026";  // the scenario's system date: also the start date
const Key kEnter = keys::kEnter;

// These are the choices of the inventory menu. The first one also tells print_report() that a date
// prompt follows.
constexpr const char* kInventoryReport = "5";
constexpr const char* kMinimumReport = "6";
constexpr const char* kListing = "7";
constexpr const char* kOnHandReport = "8";

// The blanks after the last star are part of the expected line, since the tests append the date
// directly to these texts.
const std::string kInventoryTitle = "                        * * *  INVENTORY REPORT  * * *              ";
const std::string kMinimumTitle = "                    * * *  INVENTORY MINIMUM REPORT  * * *          ";
const std::string kListingTitle = "                       * * *  INVENTORY LISTING  * * *              ";
const std::string kOnHandTitle = "                   * * *  INVENTORY ON HAND REPORT  * * *          ";

// Gives each case its own name in the test output; the names must be unique within a suite.
template <class Case>
std::string case_name(const testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

// Prints one report of the inventory menu: the keys of the item-range
// dialog, the report date for the dated report (Enter alone when empty),
// then back to the main menu and out.
std::vector<std::string> print_report(const WorkDir& dir, const char* choice,
                                      const std::vector<Key>& range = {kEnter, kEnter}, const std::string& date = "") {
  // The whole session is queued first and played by run(). "3" opens the inventory menu, and at
  // the end "9" leaves it and "7" leaves the program.
  Scenario scenario(dir);
  scenario.enter("3").enter(choice);
  for (const Key& key : range) scenario.press(key);
  // Only the inventory report asks for a date. An answer queued for another report would be taken
  // by the menu instead and put the rest of the script out of step.
  if (std::string(choice) == kInventoryReport) scenario.enter(date);
  scenario.enter("9").enter("7");
  // A nonfatal check, because GoogleTest's fatal ones need a function that returns void. The lines
  // are returned even after a failed run.
  EXPECT_EQ(scenario.run(), 0);
  return dir.printed_lines();
}

data::ItemRecord stocked(std::string item_no, std::string description, std::string unit, double on_hand,
                         double unit_cost) {
  // Starts from the scenario's plain item, so fields not set here, such as minimum, price and
  // suppliers, keep the values item() gives them.
  data::ItemRecord record = item(std::move(item_no), std::move(description));
  record.unit = std::move(unit);
  record.on_hand = on_hand;
  record.unit_cost = unit_cost;
  return record;
}

// --- Inventory report -----------------------------------------------------------

TEST(InventoryReport, PrintsEachExtensionAndTheTotalUnderTheReportDate) {
  // The extensions are 10 x 1.5 = 15.00, -2 x 3.25 = -6.50 and 1,234,567.5 x 2 = 2,469,135.00,
  // which add up to 2,469,143.50.
  WorkDir dir;
  insert_records(dir, std::vector<data::ItemRecord>{stocked("A100", "HEX BOLT", "EA", 10, 1.5),
                                                    stocked("B200", "WASHER", "BOX", -2, 3.25),
                                                    stocked("C300", "LONG DESCRIPTION OF A PART", "FT", 1234567.5, 2)});
  const auto lines = print_report(dir, kInventoryReport, {kEnter, kEnter}, "01-31-2027");
  // Whole lines are compared, so their lengths count too: the first line of an item ends with the
  // stock at column 62, the second with the extension at column 78.
  EXPECT_EQ(lines,
            one_page({
                "   ",
                "",
                kSeparatorLine,
                kInventoryTitle + "01-31-2027",
                "Item No.       Description                Unit         On-Hand",
                "                                                     Unit Cost       Extension",
                kSeparatorLine,
                "",
                Line(62).at(1, "A100").at(16, "HEX BOLT").at(44, "EA").ending(62, "10.00"),
                Line(78).ending(62, "1.500").ending(78, "15.00"),
                "",
                // A negative stock gives a negative extension, taken off the total.
                Line(62).at(1, "B200").at(16, "WASHER").at(44, "BOX").ending(62, "-2.00"),
                Line(78).ending(62, "3.250").ending(78, "-6.50"),
                "",
                // The description is cut to its 25 characters.
                Line(62).at(1, "C300").at(16, "LONG DESCRIPTION OF A PAR").at(44, "FT").ending(62, "1,234,567.50"),
                Line(78).ending(62, "2.000").ending(78, "2,469,135.00"),
                "",
                "",
                Line(78).at(18, "INVENTORY TOTAL").ending(78, "2,469,143.50"),
            }));
}

TEST(InventoryReport, TotalAddsTheUnroundedExtensions) {
  WorkDir dir;
  // Each extension is 0.004 and prints as 0.00. Their sum is 0.012 and prints as 0.01, whereas
  // adding the printed figures would give 0.00.
  insert_records(dir, std::vector<data::ItemRecord>{stocked("A", "", "", 1, 0.004), stocked("B", "", "", 1, 0.004),
                                                    stocked("C", "", "", 1, 0.004)});
  const auto lines = print_report(dir, kInventoryReport);
  ASSERT_EQ(lines.size(), 66u);
  EXPECT_EQ(lines[3], kInventoryTitle + kToday) << "Enter alone keeps today's date";
  // After 8 header lines each item takes 3 lines, and the extension is on the second: indices 9,
  // 12 and 15. The items end at 16, an empty line follows at 17 and the total at 18.
  for (std::size_t at : {9u, 12u, 15u}) EXPECT_EQ(lines[at], Line(78).ending(62, "0.004").ending(78, "0.00"));
  EXPECT_EQ(lines[18], Line(78).at(18, "INVENTORY TOTAL").ending(78, "0.01"));
}

TEST(InventoryReport, CancelAfterAnItemPrintsTheTotalOfTheItemsPrinted) {
  WorkDir dir;
  // Stocks of 1, 2 and 4 at a cost of 1 make the total tell which items were added: 3.00 can only
  // be A and B.
  insert_records(dir, std::vector<data::ItemRecord>{stocked("A", "", "", 1, 1), stocked("B", "", "", 2, 1),
                                                    stocked("C", "", "", 4, 1)});
  Scenario scenario(dir);
  // The last two calls with no text accept the range defaults' second field and the date. The
  // script is written out here because the cancel key has to be placed between the date and the
  // menu choices.
  scenario.enter("3").enter(kInventoryReport).enter().enter().enter();
  // Looked for after A's lines (not yet there) and after B's.
  scenario.keys().arrive_after_polls("c", 1);
  scenario.enter("9").enter("7");
  EXPECT_EQ(scenario.run(), 0);
  const auto lines = dir.printed_lines();
  ASSERT_EQ(lines.size(), 66u);
  EXPECT_EQ(count_per_page(lines, "B "), std::vector<int>{1});
  // One page is counted and it holds no line for C; an empty vector would mean no page at all.
  EXPECT_EQ(count_per_page(lines, "C "), std::vector<int>{0});
  EXPECT_EQ(lines[14], "");
  // Two items of 3 lines after the 8 header lines end at index 13, so the total's empty line is at
  // 14 and the total at 15.
  EXPECT_EQ(lines[15], Line(78).at(18, "INVENTORY TOTAL").ending(78, "3.00"));
}

// --- Inventory minimum report ---------------------------------------------------

TEST(MinimumReport, ListsTheItemsStrictlyBelowTheirMinimum) {
  // Builds an item with the given stock and minimum; the unit cost is zero because this report
  // does not print it.
  auto below = [](std::string item_no, double on_hand, double minimum) {
    data::ItemRecord record = stocked(std::move(item_no), "PART", "EA", on_hand, 0);
    record.minimum = minimum;
    return record;
  };
  data::ItemRecord with_suppliers = below("A1", 1, 5);
  with_suppliers.supplier_1 = "S0001";
  // Shorter than the others, to show that the third supplier keeps its column whatever the length
  // of the second.
  with_suppliers.supplier_2 = "S2";
  with_suppliers.supplier_3 = "S0003";
  with_suppliers.on_order = 12.5;
  WorkDir dir;
  // The comparison is strict and uses the stored figures: 1 < 5, -1 < 0 and 4.99 < 5 are listed,
  // while 5 against 5 and 6 against 5 are not. A3 shows that a minimum of zero still catches
  // negative stock.
  insert_records(dir, std::vector<data::ItemRecord>{with_suppliers, below("A2", 5, 5), below("A3", -1, 0),
                                                    below("A4", 6, 5), below("A5", 4.99, 5)});
  const auto lines = print_report(dir, kMinimumReport);
  EXPECT_EQ(lines, one_page({
                       "   ",
                       "",
                       kSeparatorLine,
                       kMinimumTitle + kToday,
                       "Item No.       Description                Unit         On-Hand         Minimum",
                       "                 Suppliers                                            On Order",
                       kSeparatorLine,
                       "",
                       Line(78).at(1, "A1").at(16, "PART").at(44, "EA").ending(62, "1.00").ending(78, "5.00"),
                       Line(78).at(18, "S0001").at(25, "S2").at(32, "S0003").ending(78, "12.50"),
                       "",
                       // A2 has exactly its minimum and A4 more: neither is listed.
                       Line(78).at(1, "A3").at(16, "PART").at(44, "EA").ending(62, "-1.00").ending(78, "0.00"),
                       Line(78).ending(78, "0.00"),
                       "",
                       // Below the minimum, though it prints as the minimum.
                       Line(78).at(1, "A5").at(16, "PART").at(44, "EA").ending(62, "4.99").ending(78, "5.00"),
                       Line(78).ending(78, "0.00"),
                       "",
                   }));
}

TEST(MinimumReport, NothingBelowTheMinimumPrintsTheHeaderOnAFilledPage) {
  WorkDir dir;
  // The item is in the range but has 3 against a minimum of 1. A range without a line to print
  // still gives a page, unlike an empty item master, which prints nothing.
  insert_records(dir, std::vector<data::ItemRecord>{stocked("A", "", "", 3, 1)});
  const auto lines = print_report(dir, kMinimumReport);
  ASSERT_EQ(lines.size(), 66u);
  EXPECT_EQ(lines[3], kMinimumTitle + kToday);
  EXPECT_EQ(lines[6], kSeparatorLine);
  // The 7 lines up to the second separator are the header. This report has no totals, so nothing
  // else may follow.
  for (std::size_t at = 7; at < lines.size(); ++at) EXPECT_EQ(lines[at], "") << "line " << at + 1;
}

// --- Inventory listing ------------------------------------------------------------

TEST(InventoryListing, PrintsEveryFigureOfEachItem) {
  // Unit cost 0.1234 has more decimals than the report prints and comes out as 0.123.
  data::ItemRecord full = stocked("X-1", "CABLE", "M", 1500.25, 0.1234);
  full.minimum = 100;
  full.location = "AISLE 7 SHELF 3";
  full.on_order = 250;
  full.last_cost = 0.125;
  full.supplier_1 = "AB1";
  // supplier_2 is left out on purpose: its place stays blank and the third supplier does not move
  // up.
  full.supplier_3 = "ZZ999";
  full.price = 0.5;
  WorkDir dir;
  // The second item has no figures set, so its zeros show the number of decimals of each column:
  // two for quantities, three for costs and price.
  insert_records(dir, std::vector<data::ItemRecord>{full, item("Y-2", "EMPTY")});
  const auto lines = print_report(dir, kListing);
  // Three lines of column headings make this header 9 lines long, and each item takes 4 lines with
  // its empty one.
  EXPECT_EQ(lines, one_page({
                       "   ",
                       "",
                       kSeparatorLine,
                       kListingTitle + kToday,
                       "Item No.       Description                Unit         On-Hand         Minimum",
                       "                 Location                             On-Order       Last-Cost",
                       "                 Suppliers                           Unit Cost           Price",
                       kSeparatorLine,
                       "",
                       Line(78).at(1, "X-1").at(16, "CABLE").at(44, "M").ending(62, "1,500.25").ending(78, "100.00"),
                       Line(78).at(18, "AISLE 7 SHELF 3").ending(62, "250.00").ending(78, "0.125"),
                       Line(78).at(18, "AB1").at(32, "ZZ999").ending(62, "0.123").ending(78, "0.500"),
                       "",
                       Line(78).at(1, "Y-2").at(16, "EMPTY").ending(62, "0.00").ending(78, "0.00"),
                       Line(78).ending(62, "0.00").ending(78, "0.000"),
                       Line(78).ending(62, "0.000").ending(78, "0.000"),
                       "",
                   }));
}

// --- Inventory on hand report ---------------------------------------------------

struct PriceCase {
  const char* name;
  // The base price. The other two prices are this one multiplied by the factors, the first factor
  // giving price no. 2 and the second price no. 3.
  double price;
  std::string factors;  // MQINVPCT.DAT
  bool three_decimals;  // the pair of templates expected
  // Expected figures as printed, with their thousands separators.
  std::string price_text, price_2_text, price_3_text;
};

class OnHandPrices : public testing::TestWithParam<PriceCase> {};

TEST_P(OnHandPrices, ChooseTheDecimalsAndApplyTheFactors) {
  const PriceCase& c = GetParam();
  data::ItemRecord record = stocked("P1", "PAINT", "GAL", 3, 0);
  record.location = "BIN 4";
  record.price = c.price;
  WorkDir dir;
  // Has to be written before the program runs, since the factors are read from this file.
  dir.write("MQINVPCT.DAT", c.factors);
  insert_records(dir, std::vector<data::ItemRecord>{record});
  const auto lines = print_report(dir, kOnHandReport);
  ASSERT_EQ(lines.size(), 66u);
  // The two-decimal pair ends each line in a blank; the three-decimal pair
  // reaches column 78 and moves price no. 2 one column right.
  const std::size_t price_end = c.three_decimals ? 78 : 77;
  const std::size_t price_2_end = c.three_decimals ? 63 : 62;
  // The header has 9 lines, so the only item starts at index 9.
  EXPECT_EQ(lines[9],
            Line(78).at(1, "P1").at(16, "PAINT").at(44, "GAL").ending(62, "3.00").ending(price_end, c.price_text));
  EXPECT_EQ(lines[10], Line(78).at(18, "BIN 4").ending(price_2_end, c.price_2_text).ending(price_end, c.price_3_text));
  EXPECT_EQ(lines[11], "");
}

// Two figures of 7 characters, right-aligned, with a blank between them. The cases with other
// factors keep to the same layout.
const std::string kDefaultFactors = " 1.1000  0.9000\r\n";

// The base price alone chooses the decimals for all three prices: 99.999 x 1.1 = 109.9989 prints
// as 109.999, although it lies above the limit itself. The factors are applied to the unrounded
// price: 150.125 x 0.9 = 135.1125 prints as 135.11, while the printed 150.13 would have led to
// 135.12.
INSTANTIATE_TEST_SUITE_P(
    Prices, OnHandPrices,
    testing::Values(
        PriceCase{"TwoDecimals", 12.5, kDefaultFactors, false, "12.50", "13.75", "11.25"},
        PriceCase{"ThreeDecimals", 12.345, kDefaultFactors, true, "12.345", "13.580", "11.111"},
        // Above 99.999 the price prints with two decimals, whatever it has.
        PriceCase{"AboveTheLimit", 150.2, kDefaultFactors, false, "150.20", "165.22", "135.18"},
        PriceCase{"AboveTheLimitWithThreeDecimals", 150.125, kDefaultFactors, false, "150.13", "165.14", "135.11"},
        PriceCase{"AtTheLimit", 99.999, kDefaultFactors, true, "99.999", "109.999", "89.999"},
        PriceCase{"Factors", 10, kDefaultFactors, false, "10.00", "11.00", "9.00"},
        PriceCase{"FactorOfZero", 10, " 0.0000  0.9000\r\n", false, "10.00", "0.00", "9.00"},
        // Price no. 2 fills its 13 columns.
        PriceCase{"WideFigures", 1e6, "10.0000 99.0000\r\n", false, "1,000,000.00", "10,000,000.00", "99,000,000.00"}),
    case_name<PriceCase>);

// --- Pages -------------------------------------------------------------------------

struct PageCase {
  const char* name;
  const char* choice;
  int items;
  // Items expected on each page, in order. Its length is also the number of pages.
  std::vector<int> per_page;
};

class InventoryReportPages : public testing::TestWithParam<PageCase> {};

TEST_P(InventoryReportPages, HoldTheirNumberOfItems) {
  const PageCase& c = GetParam();
  std::vector<data::ItemRecord> records;
  for (int i = 0; i < c.items; ++i) {
    // Numbers from 1000 have four digits throughout, so they sort in this order, and up to 1999
    // they begin with the "P1" that is counted below.
    data::ItemRecord record = stocked("P" + std::to_string(1000 + i), "PART", "EA", 1, 1);
    record.minimum = 2;  // every item is below its minimum
    records.push_back(record);
  }
  WorkDir dir;
  insert_records(dir, records);
  const auto lines = print_report(dir, c.choice);
  EXPECT_EQ(count_per_page(lines, "P1"), c.per_page);
  // Fatal, because the loop below indexes the first lines of each page.
  ASSERT_EQ(lines.size(), 66 * c.per_page.size()) << "every page is filled to 66 lines";
  // Each later page starts with the header without the title.
  for (std::size_t page = 1; page < c.per_page.size(); ++page) {
    const std::size_t top = 66 * page;
    EXPECT_EQ(lines[top], "   ");
    EXPECT_EQ(lines[top + 2], kSeparatorLine);
    EXPECT_TRUE(lines[top + 3].starts_with("Item No.")) << lines[top + 3];
  }
}

// A page ends after the first item that passes the threshold, so no item is divided. On hand has 9
// + 16 x 3 = 57 lines after 16 items and goes on, then 60 after 17 and breaks. The numbers of
// items are chosen to leave a last page that is only partly used.
INSTANTIATE_TEST_SUITE_P(Pages, InventoryReportPages,
                         testing::Values(
                             // 9 + 17 x 3 = 60 lines pass the threshold of 59; later pages 7 + 18 x 3 = 61.
                             PageCase{"OnHand", kOnHandReport, 40, {17, 18, 5}},
                             // 9 + 13 x 4 = 61 and 8 + 14 x 4 = 64 pass 60.
                             PageCase{"Listing", kListing, 30, {13, 14, 3}},
                             // 8 + 18 x 3 = 62 and 7 + 18 x 3 = 61.
                             PageCase{"Minimum", kMinimumReport, 40, {18, 18, 4}},
                             PageCase{"Inventory", kInventoryReport, 37, {18, 18, 1}}),
                         case_name<PageCase>);

// --- Item ranges ----------------------------------------------------------------

struct RangeCase {
  const char* name;
  std::vector<Key> keys;
  // Expected item numbers in key order, without their blanks.
  std::vector<std::string> items_listed;
};

class ReportRanges : public testing::TestWithParam<RangeCase> {};

TEST_P(ReportRanges, ListTheItemsOfTheRange) {
  const RangeCase& c = GetParam();
  WorkDir dir;
  insert_records(dir, std::vector<data::ItemRecord>{item("AB"), item("ABC"), item("ABD"), item("B")});
  const auto lines = print_report(dir, kListing, c.keys);
  std::vector<std::string> listed;
  for (const std::string& line : lines) {
    // Picks the first line of each item: 78 characters, not starting with a blank and ending with
    // the zero minimum. An item's other lines start with blanks, and the heading and separator
    // lines do not end in a figure.
    if (line.ends_with("0.00") && line.size() == 78 && line[0] != ' ') listed.push_back(line.substr(0, 12));
  }
  std::vector<std::string> expected;
  for (const std::string& item_no : c.items_listed) expected.push_back(data::fit(item_no, 12));
  EXPECT_EQ(listed, expected);
}

// BothTyped ends with ABD0 to take ABD in: the blank after the stored ABD is lower than "0", so it
// sorts before the typed number, and B sorts after it.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ReportRanges,
    testing::Values(RangeCase{"Defaults", {kEnter, kEnter}, {"AB", "ABC", "ABD", "B"}},
                    RangeCase{"LowerCaseFirst", {"a", "b", "c", kEnter, kEnter}, {"ABC", "ABD", "B"}},
                    // ABC as stored, with its blanks, sorts after the typed ABC.
                    RangeCase{"ShorterLast", {kEnter, "A", "B", "C", kEnter}, {"AB"}},
                    RangeCase{"BothTyped", {"a", "b", "c", kEnter, "a", "b", "d", "0", kEnter}, {"ABC", "ABD"}}),
    case_name<RangeCase>);

// Texts of a record damaged outside the program may hold control bytes:
// printed as they are, a CR LF would add a line and a form feed a page.
// They print as blanks, and every report keeps its 66-line pages.
TEST(InventoryReports, ControlBytesOfADamagedRecordPrintAsBlanks) {
  // The literals are split because a \x escape takes in every hexadecimal digit that follows:
  // "\x1B1" or "\x7FE" would be read as one longer escape.
  data::ItemRecord damaged = stocked(
      "D\x1B"
      "1",
      "CR\r\nLF\x0C"
      "FF\t\x7F"
      "END",
      "\x01\x02\x03", 5, 2);
  // Above the stock of 5, so that the damaged item appears in the minimum report too.
  damaged.minimum = 10;
  damaged.location = "\x0C\r\n";
  damaged.supplier_1 = "\r\n";
  WorkDir dir;
  insert_records(dir, std::vector<data::ItemRecord>{damaged, stocked("E2", "PLAIN", "EA", 1, 1)});
  Scenario scenario(dir);
  scenario.enter("3");
  // All four reports are printed in one run to the same printer file, so a stray line or form feed
  // in one would shift the pages of those after it.
  const char* reports[] = {kInventoryReport, kMinimumReport, kListing, kOnHandReport};
  for (const char* report : reports) {
    scenario.enter(report).press(kEnter).press(kEnter);
    if (std::string(report) == kInventoryReport) scenario.enter();
  }
  scenario.enter("9").enter("7");
  ASSERT_EQ(scenario.run(), 0);

  const auto lines = dir.printed_lines();
  const auto pages = pages_of(lines);
  // Fatal on purpose: with another number of pages the checks on their lines would mean little.
  ASSERT_EQ(pages.size(), std::size(reports)) << "one page for each report";
  for (const auto& page : pages) {
    EXPECT_EQ(page.size(), 66u);
    EXPECT_EQ(page[0], "   ");
    EXPECT_EQ(page[2], kSeparatorLine);
  }
  int shown = 0;
  for (const std::string& line : lines) {
    for (const char c : line) {
      // A plain char may be signed. Without the cast, bytes from 0x80 up would be negative and
      // fail the comparison with 0x20.
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "control byte " << int(byte) << " in \"" << line << "\"";
    }
    // Each control byte becomes one blank: two for CR LF, one for the form feed, two for the tab
    // and 0x7F. The text keeps its length, and the columns after it stay in place.
    if (line.find("CR  LF FF  END") != std::string::npos) ++shown;
  }
  EXPECT_EQ(shown, 4) << "the description, its control bytes blank, in every report";
}

TEST(InventoryReports, EmptyItemMasterPrintsNothingAndAsksNoDate) {
  WorkDir dir;
  Scenario scenario(dir);
  scenario.enter("3").enter(kInventoryReport);
  // Shared with the queued check, which sets it during run(). It starts as false, so the test also
  // fails if the check is never reached.
  const auto message = std::make_shared<bool>(false);
  scenario.keys().check(
      [message](const platform::Video& video) { *message = screen_shows(video, "NO RECORDS FOUND!"); });
  scenario.enter();  // the message box; the inventory menu follows
  // No date is answered here. If the program asked for one, it would take the "9" meant for the
  // menu.
  scenario.enter("9").enter("7");
  EXPECT_EQ(scenario.run(), 0);
  EXPECT_TRUE(*message);
  EXPECT_TRUE(dir.printed_lines().empty());
}

}  // namespace
}  // namespace inv::test
