// What every printed report shares: the item range chosen in the item-range
// dialog, the report-date prompt, the printing notice with its cancel key,
// and 66-line pages with a header on each page, line counting and the filling
// of the last page. run_item_report is the skeleton of the inventory and
// period reports.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/records.h"
#include "data/report_template.h"
#include "data/session.h"
#include "ui/progress.h"

namespace inv::reports {

inline constexpr int kPageLines = 66;
inline const std::string kSeparator(78, '=');

// A report's page headers: "   ", an empty line, the separator, on the
// first page only the title (followed by the date) and, in some reports, an
// empty line, then the column headings, the separator and an empty line.
struct ReportHeader {
  std::string title;  // the title text; the date is added after it
  bool empty_line_after_title = false;
  std::vector<std::string> headings;
  bool dated = false;  // titles end with report_date when dated, else start_date
};

// Prints one report: every line printed is counted on the current page.
// The report holds the printer from the moment it is made until it is
// destroyed, so that PRINTER.TXT is never moved away in the middle of it.
class ReportPrinter {
 public:
  ReportPrinter(data::Session& session, ReportHeader header);

  void print_first_header();
  void print_later_header();
  void print(std::string_view line);
  // Prints the line the template makes of the values.
  void print(const data::Template& line, std::initializer_list<data::TemplateValue> values);
  // Prints empty lines until the page holds 66; flushes the printer.
  void fill_page();
  // When more than `threshold` lines are on the page: fill it and print the
  // later-page header.
  void break_page_after(int threshold);
  int line_counter() const { return line_counter_; }

 private:
  data::Session& session_;
  ReportHeader header_;
  platform::PrintJob job_;
  int line_counter_ = 0;
};

struct ItemRange {
  std::string first_item_no;
  std::string last_item_no;
  bool from_first_item = false;  // the range starts at the item master's first item
};

// Finds the first and last items, runs the item-range dialog and reads the
// first item of the range into the item master's record buffer. Returns
// false when nothing is to be printed (any message has been shown).
bool find_item_range(data::Session& session, ItemRange& range);
// Asks for the report date; sets session.report_date.
void ask_report_date(data::Session& session);
// Clears the screen and shows "Printing Report..." with the cancel key.
void show_printing_notice(data::Session& session);
// The count of records gone through out of `total`, under the printing
// notice; shows the screen.
ui::ProgressCount count_under_printing_notice(data::Session& session, std::int64_t total);
// Reads one waiting key, if any: true for C or c; any other key is dropped.
// Asked at every record, it looks at the keyboard only every few
// milliseconds, so a key is taken after the record being printed then.
bool cancel_requested(data::Session& session);

// An inventory or period report over a range of the item master.
struct ItemReport {
  ReportHeader header;
  // Period reports check for a cancel before each record is looked at;
  // inventory reports after each record's lines.
  bool cancel_before_record = false;
  int break_threshold = 60;
  // Prints the item's lines when it is selected (and adds to the totals).
  std::function<void(const data::ItemRecord&, ReportPrinter&)> print_item;
  // Prints the totals line; run_item_report prints the empty line before it,
  // also after a cancel. Empty for reports without totals.
  std::function<void(ReportPrinter&)> print_totals;
};

// Runs the report skeleton: range, date (dated reports), notice, header,
// the records of the range, totals, page fill.
void run_item_report(data::Session& session, const ItemReport& report);

}  // namespace inv::reports
