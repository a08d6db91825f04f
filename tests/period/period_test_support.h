// Small helpers of the period tests: reaching the period processing menu,
// printing one of its reports, and items with period figures.
#pragma once

#include <string>
#include <vector>

#include "support/scenario.h"

namespace inv::test {

// The period processing menu's report choices.
constexpr const char* kSalesReport = "1";
constexpr const char* kPurchasesReport = "2";
constexpr const char* kUsageReport = "3";
constexpr const char* kLastCostReport = "4";
constexpr const char* kTotalSalesReport = "5";
constexpr const char* kPeriodReset = "6";
constexpr const char* kHistoryReset = "7";

// Period menu choice 8, then main-menu choice 7.
inline void leave_period_menu(Scenario& scenario) { scenario.enter("8").enter("7"); }

// Chooses a report from the period menu (already shown), accepts the item
// range defaults and answers the report date (Enter alone when empty).
inline void script_report(Scenario& scenario, const char* choice, const std::string& date = "") {
  scenario.enter(choice).enter().enter().enter(date);
}

// Prints one report of the period processing menu with the range defaults.
inline std::vector<std::string> print_period_report(const WorkDir& dir, const char* choice,
                                                    const std::string& date = "") {
  Scenario scenario(dir);
  scenario.enter("6");
  script_report(scenario, choice, date);
  leave_period_menu(scenario);
  const int status = scenario.run();
  if (status != 0) return {"<the program ended with " + std::to_string(status) + ">"};
  return dir.printed_lines();
}

struct PeriodFigures {
  double purchases_qty = 0, purchases_cost = 0;
  double sales_qty = 0, sales_amount = 0, cost_of_sales = 0;
};

inline data::ItemRecord with_period(std::string item_no, PeriodFigures figures) {
  data::ItemRecord record = item(std::move(item_no), "PERIOD ITEM");
  record.unit = "EA";
  record.period_purchases_qty = figures.purchases_qty;
  record.period_purchases_cost = figures.purchases_cost;
  record.period_sales_qty = figures.sales_qty;
  record.period_sales_amount = figures.sales_amount;
  record.period_cost_of_sales = figures.cost_of_sales;
  return record;
}

}  // namespace inv::test
