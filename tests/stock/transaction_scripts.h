// Small helpers of the purchases and sales tests: waiting transactions, the
// tax settings line, and the keys that lead to and from the screens.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/scenario.h"

namespace inv::test {

inline data::PurchaseRecord purchase(std::string item_no, double quantity, double unit_cost,
                                     std::string reference = "REF") {
  return {std::move(item_no), quantity, unit_cost, std::move(reference), "TEST ITEM", "EA"};
}

inline data::SaleRecord sale(std::string item_no, double quantity, double unit_price, std::string reference = "REF") {
  return {std::move(item_no), quantity, unit_price, std::move(reference), "TEST ITEM", "EA"};
}

// MQINVTAS.DAT as the program writes it.
inline std::string tax_settings(double rate, char purchases_printed, char sales_printed) {
  char line[32];
  std::snprintf(line, sizeof line, "%7.4f %c  %c \r\n", rate, purchases_printed, sales_printed);
  return line;
}

// Main-menu choice 1 then the purchases-menu choice.
inline void open_purchases(Scenario& scenario, const char* choice) { scenario.enter("1").enter(choice); }
// Main-menu choice 2 then the sales-menu choice.
inline void open_sales(Scenario& scenario, const char* choice) { scenario.enter("2").enter(choice); }
// From a menu below the main menu: its choice 5, then exit.
inline void leave_menus(Scenario& scenario) { scenario.enter("5").enter("7"); }

// Prints the report of a menu (choice 3 of the purchases or sales menu,
// reached through `open`) with the date offered, and leaves; the printed lines.
inline std::vector<std::string> print_report(const WorkDir& dir, void (*open)(Scenario&, const char*)) {
  Scenario scenario(dir);
  open(scenario, "3");
  scenario.press(keys::kEnter);  // the date as offered
  leave_menus(scenario);
  EXPECT_EQ(scenario.run(), 0);
  return dir.printed_lines();
}

// The page headers of the purchases and sales reports, dated the harness's today.
struct WaitingReportHeaders {
  std::string title;
  std::string heading_1, heading_2;
  std::vector<std::string> first() const {
    const std::string separator(78, '=');
    return {"   ", "", separator, title + "12-20-2026", "", heading_1, heading_2, separator, ""};
  }
  std::vector<std::string> later() const {
    const std::string separator(78, '=');
    return {"   ", "", separator, heading_1, heading_2, separator, ""};
  }
};

// Notes whether the text stands on the screen when the program next asks
// for a key.
inline std::shared_ptr<bool> note_shown(Scenario& scenario, std::string text) {
  auto shown = std::make_shared<bool>(false);
  scenario.keys().check([shown, text](const platform::Video& video) { *shown = screen_shows(video, text); });
  return shown;
}

// Printed lines from..from+count.
inline std::vector<std::string> lines(const std::vector<std::string>& printed, std::size_t from, std::size_t count) {
  if (from + count > printed.size()) return {"<only " + std::to_string(printed.size()) + " lines>"};
  return {printed.begin() + static_cast<std::ptrdiff_t>(from),
          printed.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

// True when the printed lines from..to-1 are all there and empty.
inline bool all_empty(const std::vector<std::string>& printed, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to && i < printed.size(); ++i) {
    if (!printed[i].empty()) return false;
  }
  return to <= printed.size();
}

// The directory's files, counting how often each file is replaced.
class CountingFiles : public platform::DirectoryFiles {
 public:
  explicit CountingFiles(const WorkDir& dir) : DirectoryFiles(dir.path()) {}
  void replace(const std::string& name, std::string_view contents) override {
    ++replaced_[name];
    DirectoryFiles::replace(name, contents);
  }
  int replaced(const std::string& name) const {
    const auto found = replaced_.find(name);
    return found == replaced_.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, int> replaced_;
};

}  // namespace inv::test
