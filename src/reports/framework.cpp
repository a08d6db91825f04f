#include "reports/framework.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "data/messages.h"
#include "lookup/lists.h"
#include "ui/ui.h"

namespace inv::reports {
namespace {

constexpr std::string_view kNoRecords = "NO RECORDS FOUND!";

// Item numbers compare as unsigned bytes, a beginning of a longer number
// sorting first, exactly as the record manager orders its keys.
bool sorts_after(std::string_view a, std::string_view b) {
  const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  return c > 0 || (c == 0 && a.size() > b.size());
}

// How many items the range holds. Counting goes through the keys counted,
// except for the whole file, which is quick to count: so a range from the
// first item is counted as the whole file less the items after it, which
// start at the last number followed by a zero byte. Counting leaves the
// item master's buffers alone.
std::int64_t items_in_range(data::DataFiles& files, const ItemRange& range) {
  auto& items = files.items;
  if (!range.from_first_item) {
    return files.count(items, data::fit(range.first_item_no, items.key.size()), range.last_item_no);
  }
  const std::string after_last = range.last_item_no + '\0';
  const std::string beyond_every_key(items.key.size() + 1, '\xFF');
  return files.count(items) - files.count(items, after_last, beyond_every_key);
}

bool cancels_dialog(int exit) { return exit == ui::kExitF10 || exit == ui::kExitF4 || exit == ui::kExitF8; }

}  // namespace

ReportPrinter::ReportPrinter(data::Session& session, ReportHeader header)
    : session_(session), header_(std::move(header)), job_(session.machine.printer()) {}

void ReportPrinter::print(std::string_view line) {
  session_.machine.printer().print_line(line);
  ++line_counter_;
}

void ReportPrinter::print(const data::Template& line, std::initializer_list<data::TemplateValue> values) {
  session_.machine.printer().print_line_with([&](std::string& block) { line.append_to(block, values); });
  ++line_counter_;
}

void ReportPrinter::print_first_header() {
  line_counter_ = 0;
  print("   ");
  print("");
  print(kSeparator);
  print(header_.title + (header_.dated ? session_.report_date : session_.start_date));
  if (header_.empty_line_after_title) print("");
  for (const std::string& heading : header_.headings) print(heading);
  print(kSeparator);
  print("");
}

void ReportPrinter::print_later_header() {
  line_counter_ = 0;
  print("   ");
  print("");
  print(kSeparator);
  for (const std::string& heading : header_.headings) print(heading);
  print(kSeparator);
  print("");
}

void ReportPrinter::fill_page() {
  while (line_counter_ < kPageLines) print("");
  session_.machine.printer().flush();
}

void ReportPrinter::break_page_after(int threshold) {
  if (line_counter_ <= threshold) return;
  fill_page();
  print_later_header();
}

bool find_item_range(data::Session& session, ItemRange& range) {
  auto& items = session.files.items;
  if (!session.files.found(session.files.get_less_or_equal(items, "zzzzzzzzzzzz"))) {
    data::message_box(session, kNoRecords);
    return false;
  }
  const std::string file_last_item_no = items.record().item_no;
  // The record found last stays in the buffer should nothing sort at or
  // after blanks; its number is then the default first item.
  session.files.found(session.files.get_greater_or_equal(items, std::string(12, ' ')));
  const std::string file_first_item_no = items.record().item_no;

  auto& video = session.video();
  auto& ui = session.ui;
  video.clear(7, 0);
  video.set_colors(3, 0);
  ui.function_keys_enabled = true;
  ui.draw_box(8, 24, 32, 3);
  video.set_colors(6, 0);
  ui.print_at(9, 28, "INVENTORY ITEMS TO PRINT");
  video.set_colors(3, 0);
  ui.draw_box(11, 24, 32, 3);
  ui.draw_box(13, 24, 32, 3);
  ui.print_at(12, 26, "First Item No.  " + file_first_item_no);
  ui.print_at(14, 26, "Last Item No.   " + file_last_item_no);
  ui.print_at(19, 34, "F10 = CANCEL");

  // An item chosen from the list goes in at its whole width, so that as the
  // last number it takes in the item itself.
  const ui::FieldList list = lookup::item_list(session, lookup::Entry::kWholeWidth);
  std::array<ui::PromptField, 2> fields{
      ui::PromptField{
          .row = 12, .column = 42, .length = 12, .type = 'A', .prefill = file_first_item_no, .right = 2, .list = list},
      ui::PromptField{.row = 14,
                      .column = 42,
                      .length = 12,
                      .type = 'A',
                      .prefill = file_last_item_no,
                      .left = 1,
                      .up = 1,
                      .list = list},
  };
  if (cancels_dialog(ui.run_prompt(fields))) return false;

  std::string first = data::capitals(fields[0].answer);
  std::string last = data::capitals(fields[1].answer);
  if (sorts_after(first, last)) {
    data::message_box(session, "IMPROPER SEQUENCE!");
    return false;
  }
  if (sorts_after(first, file_last_item_no)) {
    data::message_box(session, "ERROR IN FIRST NUMBER!");
    return false;
  }
  // The range starts at the first item at or after the first number,
  // blank-filled.
  range.from_first_item = !sorts_after(data::fit(first, file_first_item_no.size()), file_first_item_no);
  range.first_item_no = std::move(first);
  range.last_item_no = std::move(last);
  if (!session.files.found(session.files.get_greater_or_equal(items, range.first_item_no))) {
    data::message_box(session, kNoRecords);
    return false;
  }
  return true;
}

void ask_report_date(data::Session& session) {
  auto& video = session.video();
  video.clear(7, 0);
  video.set_colors(6, 0);
  session.ui.draw_box(11, 21, 35, 3);
  session.ui.print_at(12, 25, "Date of Report:");
  session.report_date = session.ui.prompt(12, 42, 10, 'A', session.machine.today()).text;
}

void show_printing_notice(data::Session& session) {
  auto& video = session.video();
  video.clear(3, 0);
  video.set_colors(6, 0);
  session.ui.draw_box(11, 27, 26, 3);
  session.ui.draw_box(13, 27, 26, 3);
  session.ui.print_at(12, 29, "Printing Report...   ");
  video.set_colors(7, 0);
  session.ui.print_at(14, 29, "Press <C> to Cancel. ");
}

ui::ProgressCount count_under_printing_notice(data::Session& session, std::int64_t total) {
  return ui::ProgressCount(session.machine, 17, 27, 26, total);
}

bool cancel_requested(data::Session& session) {
  if (!session.machine.glance_at_keyboard()) return false;
  const platform::Key key = session.machine.read_key();
  return key == "C" || key == "c";
}

void run_item_report(data::Session& session, const ItemReport& report) {
  ItemRange range;
  if (!find_item_range(session, range)) return;
  if (report.header.dated) ask_report_date(session);
  show_printing_notice(session);
  auto& items = session.files.items;
  ui::ProgressCount progress = count_under_printing_notice(session, items_in_range(session.files, range));

  ReportPrinter printer(session, report.header);
  printer.print_first_header();
  // A Get Next that fails ends the report in the general error handling,
  // not as the end of the file would.
  for (recman::Status status = recman::kOk; session.files.found(status); status = session.files.get_next(items)) {
    progress.step();
    items.decode();
    if (report.cancel_before_record && cancel_requested(session)) break;
    if (sorts_after(items.working.item_no, range.last_item_no)) break;
    report.print_item(items.working, printer);
    if (!report.cancel_before_record && cancel_requested(session)) break;
    printer.break_page_after(report.break_threshold);
  }
  if (report.print_totals) {
    printer.print("");
    report.print_totals(printer);
  }
  printer.fill_page();
}

}  // namespace inv::reports
