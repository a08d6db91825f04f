// What the purchases and sales screens share: the item-number prompt at
// the top of their entry and change screens, and the change form's ways
// out without a save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stock/transaction_scripts.h"
#include "support/scenario.h"

namespace inv::test {
namespace {

// The opener in a case doubles as its kind: the pointer is compared with open_purchases, and
// anything else counts as a sales screen. A case with a third opener would be checked by the sales
// rules.
bool is_purchases(void (*open)(Scenario&, const char*)) { return open == open_purchases; }

struct F8Case {
  const char* name;
  void (*open)(Scenario&, const char*);
  const char* choice;
};

class F8AtTheItemNumber : public testing::TestWithParam<F8Case> {};

// Only the purchases screens have the tax rate at hand; the sales screens
// leave on F8 as on F10.
TEST_P(F8AtTheItemNumber, RunsTheTaxRateScreenOnPurchasesScreensAndLeavesSalesScreens) {
  const F8Case& c = GetParam();
  WorkDir dir;
  Scenario scenario(dir);
  c.open(scenario, c.choice);
  scenario.press(keys::kF8);
  // Both notes look at the screen F8 led to, before another key is pressed. Their answers are read
  // through the pointers only after run() has played the script.
  const auto tax_rate = note_shown(scenario, "PURCHASE TAX RATE");
  const auto menu = note_shown(scenario, is_purchases(c.open) ? "PURCHASES MENU" : "SALES MENU");
  // On purchases F8 went one screen deeper, so Esc must close the tax rate and F10 the prompt
  // before the menus can be left. On sales F8 has already left the prompt, and those two keys
  // would be too many.
  if (is_purchases(c.open)) {
    scenario.press(keys::kEsc);  // the rate as it was
    const auto asked_again = note_shown(scenario, "Inventory Item No.");
    scenario.press(keys::kF10);
    leave_menus(scenario);
    ASSERT_EQ(scenario.run(), 0);
    EXPECT_TRUE(*asked_again);
  } else {
    leave_menus(scenario);
    ASSERT_EQ(scenario.run(), 0);
  }
  // Exactly one of the two must have shown: PurchasesEntry expects the tax rate and no menu,
  // SalesEntry the menu and no tax rate.
  EXPECT_EQ(*tax_rate, is_purchases(c.open));
  EXPECT_EQ(*menu, !is_purchases(c.open));
}

INSTANTIATE_TEST_SUITE_P(Screens, F8AtTheItemNumber,
                         testing::Values(F8Case{"PurchasesEntry", open_purchases, "1"},
                                         F8Case{"PurchaseChanges", open_purchases, "2"},
                                         F8Case{"SalesEntry", open_sales, "1"}, F8Case{"SaleChanges", open_sales, "2"}),
                         [](const testing::TestParamInfo<F8Case>& param_info) {
                           return std::string(param_info.param.name);
                         });

struct LeaveCase {
  const char* name;
  void (*open)(Scenario&, const char*);
  platform::Key key;
};

class ChangeFormLeft : public testing::TestWithParam<LeaveCase> {};

TEST_P(ChangeFormLeft, WithoutASaveOrAChangeOfTheReportFlags) {
  const LeaveCase& c = GetParam();
  WorkDir dir;
  dir.write("MQINVTAS.DAT", tax_settings(0, 'Y', 'Y'));
  // Both transaction files get a record for A1, so the same script finds something to change
  // whichever screen the case opens.
  insert_records(dir, std::vector{purchase("A1", 2, 3)});
  insert_records(dir, std::vector{sale("A1", 2, 3)});
  const std::string file = is_purchases(c.open) ? "MQINVPUR.DAT" : "MQINVSAL.DAT";
  // Kept as raw bytes, so that a save rewriting a record with equal-looking figures but different
  // bytes would still show.
  const std::vector<std::string> before = read_raw_records(dir, file);
  Scenario scenario(dir);
  c.open(scenario, "2");
  scenario.enter("A1").type("9").press(c.key);  // a new quantity typed, not entered
  // Esc and F8 must lead back to the item-number prompt, not to the menu; that is why the script
  // still needs F10 before it can leave the menus.
  const auto asked_again = note_shown(scenario, "Inventory Item No.");
  scenario.press(keys::kF10);
  leave_menus(scenario);
  ASSERT_EQ(scenario.run(), 0);
  EXPECT_TRUE(*asked_again);
  EXPECT_EQ(read_raw_records(dir, file), before);
  EXPECT_EQ(dir.read("MQINVTAS.DAT"), tax_settings(0, 'Y', 'Y'));
}

INSTANTIATE_TEST_SUITE_P(Forms, ChangeFormLeft,
                         testing::Values(LeaveCase{"PurchaseEsc", open_purchases, keys::kEsc},
                                         LeaveCase{"PurchaseF8", open_purchases, keys::kF8},
                                         LeaveCase{"SaleEsc", open_sales, keys::kEsc},
                                         LeaveCase{"SaleF8", open_sales, keys::kF8}),
                         [](const testing::TestParamInfo<LeaveCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace inv::test
