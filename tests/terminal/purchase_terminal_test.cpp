// One purchase through the real program in a real terminal (tmux): entered,
// printed on the purchases report, processed into its item; then the
// printer file and the item as the data-file utility shows it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/scenario.h"
#include "support/tmux.h"

namespace inv::test {
namespace {

// The value of a field in a line of the data-file utility's dump: the text
// after " name=" (or "name=" at the start) up to the next blank outside
// quotes.
std::string field_of(const std::string& dump, const std::string& name) {
  std::size_t at = dump.rfind(name + "=", 0) == 0 ? 0 : dump.find(" " + name + "=");
  if (at == std::string::npos) return "<no " + name + ">";
  at = dump.find('=', at) + 1;
  std::size_t end = at;
  for (bool quoted = false; end < dump.size() && (quoted || (dump[end] != ' ' && dump[end] != '\n')); ++end) {
    if (dump[end] == '"') quoted = !quoted;
  }
  return dump.substr(at, end - at);
}

TEST(PurchaseInTerminal, EnteredReportedAndProcessedIntoItsItem) {
  WorkDir dir;
  data::ItemRecord record = item("T1");
  record.unit = "EA";
  record.on_hand = 10;
  record.unit_cost = 2;
  insert_records(dir, std::vector{record});
  Tmux tmux(std::string("'") + INVENTORY_BINARY + "'", dir.path());
  // The purchases menu's choice field shows 0 again each time it is shown.
  const auto at_purchases_menu = [&] {
    return tmux.wait_for_text("PURCHASES MENU") && wait_until([&] { return tmux.text_at(18, 42, 2) == " 0"; });
  };

  ASSERT_TRUE(tmux.wait_for_text("MAIN MENU"));
  tmux.send_text("1");
  tmux.send_keys({"Enter"});
  ASSERT_TRUE(at_purchases_menu());
  tmux.send_text("1");
  tmux.send_keys({"Enter"});
  ASSERT_TRUE(tmux.wait_for_text("INVENTORY PURCHASES ENTRY"));
  tmux.send_text("t1");
  tmux.send_keys({"Enter"});
  ASSERT_TRUE(wait_until([&] { return tmux.text_at(9, 24, 12) == "T1          "; })) << tmux.row(9);
  tmux.send_text("5");
  tmux.send_keys({"Enter"});
  tmux.send_text("3");
  tmux.send_keys({"Enter"});
  tmux.send_text("INV 42");
  tmux.send_keys({"Enter"});
  ASSERT_TRUE(tmux.wait_for_text("Inventory Item No."));
  tmux.send_keys({"F10"});
  ASSERT_TRUE(at_purchases_menu());

  tmux.send_text("3");
  tmux.send_keys({"Enter"});
  ASSERT_TRUE(tmux.wait_for_text("Date of Report:"));
  tmux.send_keys({"C-d"});  // the answer emptied: the title ends with no date
  ASSERT_TRUE(at_purchases_menu());

  tmux.send_text("4");
  ASSERT_TRUE(wait_until([&] { return tmux.text_at(18, 42, 2) == "40"; })) << tmux.row(18);
  tmux.send_keys({"Enter"});
  ASSERT_TRUE(at_purchases_menu());
  tmux.send_text("5");
  tmux.send_keys({"Enter"});
  ASSERT_TRUE(tmux.wait_for_text("MAIN MENU"));
  tmux.send_text("7");
  tmux.send_keys({"Enter"});
  ASSERT_EQ(tmux.wait_for_exit(), 0);

  const std::vector<std::string> printed = dir.printed_lines();
  ASSERT_EQ(printed.size(), 66u);
  EXPECT_EQ(printed[3], "                        * * *  PURCHASES REPORT  * * *              ");
  EXPECT_EQ(printed[9], "T1            TEST ITEM                   EA              5.00           3.000");
  EXPECT_EQ(printed[10], "                INV 42                                                   15.00");
  EXPECT_EQ(printed[13], "                 TOTAL PURCHASES                                         15.00");

  const std::string items =
      run_command(std::string("'") + INVDATA_BINARY + "' dump '" + dir.file("MQINVMAS.DAT") + "'");
  const std::string purchases =
      run_command(std::string("'") + INVDATA_BINARY + "' dump '" + dir.file("MQINVPUR.DAT") + "'");
  EXPECT_EQ(field_of(items, "item_no"), "\"T1          \"") << items;
  // 5 at 3 onto 10 at 2: 15 on hand at 35 / 15.
  const struct {
    const char* name;
    double value;
  } figures[] = {{"on_hand", 15}, {"unit_cost", 35.0 / 15.0},  {"last_cost", 3},
                 {"price", 0},    {"period_purchases_qty", 5}, {"period_purchases_cost", 15},
                 {"on_order", 0}, {"period_cost_of_sales", 0}};
  for (const auto& figure : figures) {
    EXPECT_EQ(std::strtod(field_of(items, figure.name).c_str(), nullptr), figure.value)
        << figure.name << " in " << items;
  }
  EXPECT_EQ(purchases, "") << "the purchases file is empty";
}

}  // namespace
}  // namespace inv::test
