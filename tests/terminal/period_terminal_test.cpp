// A period report through the real program in a real terminal (tmux): the
// period processing menu, the item range, the report date typed, and the
// lines the printer file then holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scenario.h"
#include "support/tmux.h"

namespace inv::test {
namespace {

data::ItemRecord usage_item(std::string item_no, double purchased, double sold) {
  data::ItemRecord record = item(std::move(item_no), "TERMINAL PART");
  record.unit = "EA";
  record.period_purchases_qty = purchased;
  record.period_sales_qty = sold;
  return record;
}

void choose(Tmux& tmux, const std::string& text) {
  tmux.send_text(text);
  tmux.send_keys({"Enter"});
}

TEST(PeriodReportInTerminal, UsageReportIsPrintedUnderTheTypedDate) {
  WorkDir dir;
  insert_records(
      dir, std::vector<data::ItemRecord>{usage_item("T-1", 10, 4), usage_item("T-2", 0, 0), usage_item("T-3", 0, 2.5)});
  Tmux tmux(std::string("'") + INVENTORY_BINARY + "'; echo \"exit=$?\"; read line", dir.path());
  ASSERT_TRUE(tmux.wait_for_text("MAIN MENU"));
  choose(tmux, "6");
  ASSERT_TRUE(tmux.wait_for_text("PERIOD PROCESSING MENU"));
  // A choice that does not exist is refused; the menu stays.
  choose(tmux, "9");
  choose(tmux, "3");
  ASSERT_TRUE(tmux.wait_for_text("INVENTORY ITEMS TO PRINT"));
  EXPECT_NE(tmux.row(12).find("First Item No.  T-1"), std::string::npos) << tmux.row(12);
  EXPECT_NE(tmux.row(14).find("Last Item No.   T-3"), std::string::npos) << tmux.row(14);
  tmux.send_keys({"Enter", "Enter"});
  ASSERT_TRUE(tmux.wait_for_text("Date of Report:"));
  choose(tmux, "06-30-2027");
  ASSERT_TRUE(tmux.wait_for_text("PERIOD PROCESSING MENU")) << "the menu is drawn anew after the report";
  choose(tmux, "8");
  ASSERT_TRUE(tmux.wait_for_text("MAIN MENU"));
  choose(tmux, "7");
  ASSERT_TRUE(tmux.wait_for_text("exit=0"));

  const std::string separator(78, '=');
  const std::vector<std::string> expected{
      "   ",
      "",
      separator,
      "                      * * *  PERIOD USAGE REPORT  * * *             06-30-2027",
      "Item No.      Description               Unit  --------- Quantities ----------",
      "                                              Purchases  Inventory      Sales",
      separator,
      "",
      "T-1           TERMINAL PART              EA       10.00      -6.00       4.00",
      "",
      "T-3           TERMINAL PART              EA        0.00       2.50       2.50",
      "",
      "",
      "                TOTALS                            10.00      -3.50       6.50",
  };
  std::vector<std::string> lines = dir.printed_lines();
  ASSERT_EQ(lines.size(), 66u);
  lines.resize(expected.size());
  EXPECT_EQ(lines, expected);
  // The file holds exactly the report: CR LF after every line, no form feed.
  const std::string printed = dir.read("PRINTER.TXT");
  EXPECT_EQ(printed.find('\f'), std::string::npos);
  EXPECT_EQ(printed.substr(printed.size() - 4), "\r\n\r\n");
}

}  // namespace
}  // namespace inv::test
