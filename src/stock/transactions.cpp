#include "stock/transactions.h"

#include <utility>

namespace inv::stock {
namespace {

using namespace platform::colors;

}  // namespace

ui::Ui::Answer ask_item_number(data::Session& session, const ItemNumberScreen& screen) {
  platform::Video& video = session.video();
  video.clear(7, 0);
  video.set_colors(screen.frame_color, 0);
  session.ui.draw_box(7, 22, 35, 3);
  video.set_colors(screen.title_color, 0);
  session.ui.print_at(8, screen.title_column, screen.title);
  video.set_colors(screen.frame_color, 0);
  session.ui.draw_box(12, 22, 35, 3);
  session.ui.print_at(13, 24, "Inventory Item No.");
  session.ui.print_at(18, screen.key_help_column, screen.key_help);
  for (;;) {
    session.ui.function_keys_enabled = true;
    ui::Ui::Answer answer = session.ui.prompt(13, 43, 12);
    if (answer.exit != ui::kExitNext || !answer.text.empty()) return answer;
    session.machine.beep();
  }
}

void print_waiting_report(data::Session& session, data::DataFile& file, const WaitingReport& report,
                          const PrintTransaction& print_transaction) {
  reports::ask_report_date(session);
  reports::show_printing_notice(session);
  ui::ProgressCount progress = reports::count_under_printing_notice(session, session.files.count(file));
  reports::ReportPrinter printer(session, report.header);
  printer.print_first_header();
  double total = 0;
  for (int status = session.files.get_first(file); status == 0; status = session.files.get_next(file)) {
    progress.step();
    total += print_transaction(printer);
    if (reports::cancel_requested(session)) break;
    printer.break_page_after(report.break_threshold);
  }
  printer.print("");
  printer.print(report.totals.format({total}));
  printer.fill_page();
}

std::string ask_process_anyway(data::Session& session, std::string_view warning, std::string_view question,
                               int column) {
  session.video().clear(7, 0);
  session.video().set_colors(kBrown, 0);
  session.ui.draw_box(10, 14, 52, 5);
  session.ui.print_at(11, column, warning);
  session.ui.print_at(13, column, question);
  // The question takes no function keys. The switch may still be on from an
  // earlier prompt, and F10 would then end it with a blank answer, which
  // processes the sales when the operator meant to leave.
  session.ui.function_keys_enabled = false;
  return data::capitals(session.ui.prompt(13, 63, 1, 'A', "N").text);
}

void show_processing_notice(data::Session& session, std::string_view text, int column) {
  session.video().clear(7, 0);
  session.video().set_colors(kBrown, 0);
  session.ui.draw_box(15, 27, 28, 3);
  session.ui.print_at(16, column, text);
}

}  // namespace inv::stock
