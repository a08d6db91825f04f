// A business day at a real terminal, through keys alone: the built program
// in tmux, in a fresh directory whose data files invdata has just made. The
// operator sets the tax rate asked for at the first start, enters suppliers,
// items and a sales history, enters purchases and sales, prints their
// reports, processes both, prints every inventory and period report and the
// supplier listing, resets the period and the history, and leaves with
// choice 7. Then the printer file and the data files (as invdata dumps them)
// must be what is kept in tests/terminal/expected/.
//
// The undated reports end their titles with the date the program started
// on; it is replaced by MM-DD-YYYY before the comparison. Every dated report
// is given 12-31-1999 at its date prompt.
//
// INVENTORY_WRITE_EXPECTED=1 writes the expected files from the run instead
// of comparing (to be read through before they are committed).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/scenario.h"
#include "support/tmux.h"

namespace inv::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kReportDate = "12-31-1999";

std::string expected_path(const std::string& name) {
  return std::string(INVENTORY_SOURCE_DIR) + "/tests/terminal/expected/" + name;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

std::vector<std::string> split_lines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t found = text.find(end, start);
    if (found == std::string::npos) found = text.size();
    lines.push_back(text.substr(start, found - start));
    start = found + end.size();
  }
  return lines;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Compares line by line, so that a difference names its line.
void expect_same_lines(const std::vector<std::string>& actual, const std::string& expected_file) {
  const std::vector<std::string> expected = split_lines(read_file(expected_path(expected_file)), "\n");
  ASSERT_FALSE(expected.empty()) << expected_file << " is missing";
  for (std::size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
    const std::string got = i < actual.size() ? actual[i] : "<no line>";
    const std::string want = i < expected.size() ? expected[i] : "<no line>";
    EXPECT_EQ(got, want) << expected_file << " line " << i + 1;
    if (got != want) return;
  }
}

void write_expected(const std::vector<std::string>& lines, const std::string& expected_file) {
  std::ofstream out(expected_path(expected_file), std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) out << line << "\n";
}

// The operator at the terminal. Each step waits until the program waits
// where the operator expects it to (the cursor in the field, a text on the
// screen) before typing: keys typed ahead would be taken by a report's
// cancel check. The first step that waits in vain records a failure with
// the screen, and the steps after it do nothing.
class Operator {
 public:
  explicit Operator(Tmux& tmux) : tmux_(tmux) {}

  bool lost() const { return lost_; }

  // Waits until the text stands on the screen.
  Operator& sees(std::string_view text) {
    if (!lost_ && !tmux_.wait_for_text(text)) lose("\"" + std::string(text) + "\" never showed");
    return *this;
  }
  // Waits for the cursor at the row and column, then types the text and
  // presses the keys (Enter unless told otherwise).
  Operator& at(int row, int column, std::string_view text, std::initializer_list<std::string_view> keys = {"Enter"}) {
    if (lost_) return *this;
    if (!cursor_at(row, column)) {
      lose("the cursor never stood at row " + std::to_string(row) + ", column " + std::to_string(column));
      return *this;
    }
    if (!text.empty()) tmux_.send_text(text);
    for (std::string_view key : keys) tmux_.send_keys({key});
    return *this;
  }

  // The menus. A menu is ready for its choice when the cursor stands in its
  // choice field and the field shows it fresh (0, or blank for the menus
  // that are prompts); until then the menu on the screen may be the one the
  // last choice was typed into.
  Operator& main_menu(std::string_view choice) { return menu("MAIN MENU", 20, 42, " 0", choice); }
  Operator& purchases_menu(std::string_view choice) { return menu("PURCHASES MENU", 18, 42, " 0", choice); }
  Operator& sales_menu(std::string_view choice) { return menu("SALES MENU", 19, 44, " 0", choice); }
  Operator& inventory_menu(std::string_view choice) { return menu("INVENTORY MENU", 21, 41, " 0", choice); }
  Operator& suppliers_menu(std::string_view choice) { return menu("SUPPLIERS MENU", 17, 43, " ", choice); }
  Operator& period_menu(std::string_view choice) { return menu("PERIOD PROCESSING MENU", 21, 42, " ", choice); }

  // The item range of a report, both defaults taken.
  Operator& whole_range() { return sees("INVENTORY ITEMS TO PRINT").at(12, 42, "").at(14, 42, ""); }
  Operator& report_date() { return sees("Date of Report:").at(12, 42, kReportDate); }

 private:
  Operator& menu(std::string_view title, int row, int column, std::string_view fresh, std::string_view choice) {
    sees(title);
    if (lost_) return *this;
    if (!wait_until([&] { return at_cursor(row, column) && text_at(row, column, fresh.size()) == fresh; })) {
      lose(std::string(title) + " never waited for a choice (cursor " + tmux_.format("#{cursor_y} #{cursor_x}") +
           ", field \"" + text_at(row, column, fresh.size()) + "\")");
      return *this;
    }
    tmux_.send_text(choice);
    tmux_.send_keys({"Enter"});
    return *this;
  }

  static bool wait_until(const std::function<bool()>& condition) { return test::wait_until(condition, 20s); }
  bool at_cursor(int row, int column) const { return tmux_.cursor() == std::pair{row, column}; }
  bool cursor_at(int row, int column) const { return tmux_.cursor_reaches(row, column, 20s); }
  std::string text_at(int row, int column, std::size_t length) const { return tmux_.text_at(row, column, length); }
  void lose(const std::string& what) {
    lost_ = true;
    std::string screen;
    for (const std::string& row : tmux_.screen()) screen += row + "\n";
    ADD_FAILURE() << what << "; the screen:\n" << screen;
  }

  Tmux& tmux_;
  bool lost_ = false;
};

struct Item {
  const char* number;
  const char* description;
  const char* unit;
  const char* on_hand;
  const char* unit_cost;
  const char* price;
  const char* location;
  const char* minimum;
  const char* on_order;
  const char* supplier_1;
  const char* supplier_2;
};

struct Supplier {
  const char* number;
  const char* name;
  const char* address;
  const char* city_state_zip;
  const char* phone;  // the ten digits
  const char* comments;
};

struct Transaction {
  const char* item;
  const char* quantity;
  const char* amount;  // unit cost of a purchase, unit price of a sale
  const char* reference;
};

const Supplier kSuppliers[] = {
    {"S1", "ACME HARDWARE SUPPLY", "12 MILL ROAD", "SPRINGFIELD, IL 62701", "2175550100", "NET 30"},
    {"S2", "BOLT BROTHERS", "400 RIVER ST.", "DAYTON, OH 45402", "9375550142", "FREIGHT PAID"},
};

const Item kItems[] = {
    {"A100", "CLAW HAMMER 16 OZ", "EA", "10", "8", "15.99", "AISLE 1", "5", "0", "S1", ""},
    {"B200", "WOOD SCREWS #8 BOX", "BX", "4", "2.5", "4.25", "AISLE 2", "10", "12", "S2", "S1"},
    {"C300", "TAPE MEASURE 25 FT", "EA", "0", "0", "7.5", "AISLE 1", "2", "0", "S1", ""},
};

const Transaction kPurchases[] = {{"A100", "5", "10", "PO 1001"}, {"C300", "3", "4", "PO 1002"}};
const Transaction kSales[] = {{"A100", "2", "15.99", "INV 2001"}, {"B200", "6", "4.25", "INV 2002"}};

void run_business_day(Operator& op) {
  // The first start asks for the purchase tax rate: 6 is 6 %.
  op.sees("PURCHASE TAX RATE").at(14, 43, "6");

  op.main_menu("4").suppliers_menu("1");
  for (const Supplier& s : kSuppliers) {
    op.sees("SUPPLIER ENTRIES").at(13, 44, s.number);
    op.sees("NEW SUPPLIER").at(11, 30, s.name).at(13, 30, s.address).at(15, 30, s.city_state_zip);
    op.at(17, 31, s.phone).at(19, 30, s.comments);
  }
  op.sees("SUPPLIER ENTRIES").at(13, 44, "", {"F10"}).suppliers_menu("3");

  op.main_menu("3").inventory_menu("1");
  for (const Item& i : kItems) {
    op.sees("ITEM ENTRIES").at(12, 43, i.number);
    op.sees("NEW INVENTORY ITEM").at(6, 16, i.description).at(6, 50, i.unit);
    op.at(8, 16, i.on_hand).at(8, 43, i.unit_cost).at(8, 68, i.price);
    op.at(10, 16, i.location).at(10, 43, i.minimum).at(10, 68, i.on_order);
    op.at(12, 23, i.supplier_1).at(12, 43, i.supplier_2, {"F10"});
  }
  op.sees("ITEM ENTRIES").at(12, 43, "", {"Escape"});
  // A sales history for one item, for the total sales report and the
  // history reset.
  op.inventory_menu("4").sees("SALES TO DATE CHANGES").at(9, 39, "B200");
  op.at(15, 44, "100").at(17, 43, "425");
  op.sees("SALES TO DATE CHANGES").at(9, 39, "", {"F10"}).inventory_menu("9");

  op.main_menu("1").purchases_menu("1");
  for (const Transaction& t : kPurchases) {
    op.sees("INVENTORY PURCHASES ENTRY").at(13, 43, t.item);
    op.at(17, 49, t.quantity).at(18, 49, t.amount).at(19, 39, t.reference);
  }
  op.sees("INVENTORY PURCHASES ENTRY").at(13, 43, "", {"F10"});
  op.purchases_menu("3").report_date();
  op.purchases_menu("4").purchases_menu("5");

  op.main_menu("2").sales_menu("1");
  for (const Transaction& t : kSales) {
    op.sees("INVENTORY SALES ENTRY").at(13, 43, t.item);
    op.at(17, 49, t.quantity).at(18, 49, t.amount).at(19, 39, t.reference);
  }
  op.sees("INVENTORY SALES ENTRY").at(13, 43, "", {"F10"});
  op.sales_menu("3").report_date();
  op.sales_menu("4").sales_menu("5");

  op.main_menu("3");
  op.inventory_menu("5").whole_range().report_date();
  for (const char* undated : {"6", "7", "8"}) op.inventory_menu(undated).whole_range();
  op.inventory_menu("9");

  op.main_menu("4").suppliers_menu("2").suppliers_menu("3");

  op.main_menu("6");
  for (const char* report : {"1", "2", "3", "4", "5"}) op.period_menu(report).whole_range().report_date();
  op.period_menu("6").sees("RESET PERIOD").at(14, 53, "Y");
  op.period_menu("7").sees("RESET HISTORY").at(14, 53, "Y");
  op.period_menu("8").main_menu("7");
}

class BusinessDay : public testing::TestWithParam<const char*> {};

TEST_P(BusinessDay, FromEmptyFilesToTheResetsThroughKeysAlone) {
  WorkDir dir({.data_files = false, .screens = true, .settings = false});
  ASSERT_EQ(std::system(("'" + std::string(INVDATA_BINARY) + "' create '" + dir.path() + "' >/dev/null").c_str()), 0);
  const std::string start_date = today();
  Tmux tmux(std::string("'") + INVENTORY_BINARY + "'", dir.path(), {.term = GetParam()});
  Operator op(tmux);
  run_business_day(op);
  ASSERT_FALSE(op.lost());
  ASSERT_EQ(tmux.wait_for_exit(20s), 0);

  const std::string printed = replace_all(dir.read("PRINTER.TXT"), start_date, "MM-DD-YYYY");
  ASSERT_TRUE(printed.ends_with("\r\n"));
  const std::vector<std::string> printed_lines = split_lines(printed, "\r\n");
  EXPECT_EQ(printed_lines.size() % 66, 0u) << "whole pages";
  std::vector<std::string> dump_lines;
  for (const char* file : {"MQINVMAS.DAT", "MQINVPUR.DAT", "MQINVSAL.DAT", "MQINVSPL.DAT"}) {
    dump_lines.push_back(std::string("== ") + file);
    const std::string dump = run_command("'" + std::string(INVDATA_BINARY) + "' dump '" + dir.file(file) + "'");
    for (const std::string& line : split_lines(dump, "\n")) dump_lines.push_back(line);
  }
  EXPECT_EQ(dir.read("MQINVTAS.DAT"), " 0.0600 Y  Y \r\n");
  EXPECT_EQ(dir.read("MQINVPCT.DAT"), " 1.1000  0.9000\r\n");

  if (std::getenv("INVENTORY_WRITE_EXPECTED") != nullptr) {
    write_expected(printed_lines, "business_day_printer.txt");
    write_expected(dump_lines, "business_day_data.txt");
    GTEST_SKIP() << "expected files written";
  }
  expect_same_lines(printed_lines, "business_day_printer.txt");
  expect_same_lines(dump_lines, "business_day_data.txt");
}

INSTANTIATE_TEST_SUITE_P(Terminals, BusinessDay, testing::Values("xterm-256color", "screen"),
                         [](const testing::TestParamInfo<const char*>& param) {
                           return std::string(param.param) == "screen" ? "screen" : "xterm256color";
                         });

}  // namespace
}  // namespace inv::test
