/*
 * Drives the screens that purchases and sales share. for_each_item_number repeats the item-number
 * prompt and hands each number to a callback: entry looks it up among the items and runs a form
 * for a new transaction, change looks it up among the waiting transactions and runs a form on the
 * one found. A lookup leaves its record in the file's buffer for the steps that follow, so no
 * other read of that file may come between. The report walks the file with one callback per
 * record.
 */
#include "stock/transactions.h"

#include <algorithm>
#include <utility>

#include "data/messages.h"
#include "data/saves.h"
#include "data/settings_files.h"
#include "lookup/lists.h"
#include "stock/confirm.h"

namespace inv::stock {
namespace {

using namespace platform::colors;
namespace keys = platform::keys;

// Draws the screen and asks for an item number; an empty answer beeps and
// is asked again.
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
    ui::Ui::Answer answer = session.ui.prompt(13, 43, 12, 'A', {}, lookup::item_list(session));
    // Only an empty answer given with kExitNext is asked again; a function key is returned
    // whatever the text, so leaving needs no number.
    if (answer.exit != ui::kExitNext || !answer.text.empty()) return answer;
    session.machine.beep();
  }
}

// Shows the form on the transaction in the buffer, and on the next ones
// while F6 is pressed.
void change_from(data::Session& session, const ChangeForm& change) {
  for (;;) {
    const platform::Key key = session.forms.run_form(change.form);
    if (platform::is_any_of(key, {keys::kEsc, keys::kF8})) return;
    if (key == keys::kF6) {
      // The item number is not compared, so F6 walks on past the transactions of the number asked
      // for until the file has no next record.
      if (!session.files.found(session.files.get_next(change.file))) {
        data::message_box(session, "NO MORE RECORDS!");
        return;
      }
      continue;
    }
    if (key == keys::kF4) {
      // The order of the two tests matters: nothing is deleted unless confirmed, and after_change
      // runs only when the delete was written.
      if (confirm_delete(session) && data::saved_or_told(session, data::delete_record(session.files, change.file))) {
        change.after_change();
      }
      return;
    }
    const std::vector<forms::BoundItem> changed = session.forms.changed_items();
    const data::Saved saved = data::save_changes(session.files, change.file, [&] { change.store_changes(changed); });
    if (data::saved_or_told(session, saved)) change.after_change();
    return;
  }
}

}  // namespace

void for_each_item_number(data::Session& session, const ItemNumberScreen& screen,
                          const std::function<void(const std::string&)>& with_number) {
  for (;;) {
    const ui::Ui::Answer answer = ask_item_number(session, screen);
    if (answer.exit == ui::kExitF8 && screen.f8_changes_tax) {
      data::tax_rate_screen(session);
      continue;
    }
    if (answer.exit != ui::kExitNext) return;
    with_number(answer.text);
  }
}

void enter_transactions(data::Session& session, const ItemNumberScreen& screen, const EntryForm& entry) {
  for_each_item_number(session, screen, [&](const std::string& item_number) {
    // The item must be read before the form runs, because a save such as save_new_sale takes
    // fields from the item buffer. A failed lookup returns from the lambda only, so the number is
    // asked for again.
    if (!session.files.found(session.files.get_equal(session.files.items, data::capitals(item_number)))) {
      data::message_box(session, "ITEM NUMBER NOT FOUND!");
      return;
    }
    const platform::Key key = session.forms.run_form(entry.form);
    // Saving is the default: a key missing from not_saved, such as F10 for sales, stores the
    // transaction.
    if (std::find(entry.not_saved.begin(), entry.not_saved.end(), key) != entry.not_saved.end()) return;
    entry.save();
  });
}

void change_transactions(data::Session& session, const ItemNumberScreen& screen, const ChangeForm& change) {
  for_each_item_number(session, screen, [&](const std::string& item_number) {
    if (!session.files.found(session.files.get_equal(change.file, item_number))) {
      data::message_box(session, "RECORD NOT FOUND!");
      return;
    }
    change_from(session, change);
  });
}

void print_waiting_report(data::Session& session, data::DataFile& file, const WaitingReport& report,
                          const PrintTransaction& print_transaction) {
  reports::ask_report_date(session);
  reports::show_printing_notice(session);
  ui::ProgressCount progress = reports::count_under_printing_notice(session, session.files.count(file));
  reports::ReportPrinter printer(session, report.header);
  printer.print_first_header();
  double total = 0;
  for (recman::Status status = session.files.get_first(file); session.files.found(status);
       status = session.files.get_next(file)) {
    progress.step();
    total += print_transaction(printer);
    if (reports::cancel_requested(session)) break;
    // The check comes between transactions: with the sales threshold of 58, a page holding 58
    // lines takes another whole sale, and one holding 59 is ended.
    printer.break_page_after(report.break_threshold);
  }
  printer.print("");
  printer.print(report.totals, {total});
  printer.fill_page();
}

// The texts must end before the answer in column 63: the sales question, 42 characters from column
// 18, ends in column 59.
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
