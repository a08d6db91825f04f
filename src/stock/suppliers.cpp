/*
 * Keeps the supplier file through a menu with an entry screen and a printed listing. On the entry
 * screen one number leads to either job: a number found in the file opens the change form on the
 * record just read, a number not found opens the form for a new supplier. Both work on the
 * supplier file's shared buffer and working record, so the lookup has to come right before them.
 * The listing walks the same file from first to last.
 */
#include "stock/suppliers.h"

#include <algorithm>
#include <string>

#include "data/report_template.h"
#include "data/saves.h"
#include "lookup/lists.h"
#include "reports/framework.h"
#include "stock/confirm.h"

namespace inv::stock {
namespace {

namespace keys = platform::keys;
using data::SupplierRecord;

using namespace platform::colors;

// The second box starts on row 8, the bottom row of the first (6 + 3 - 1), so draw_box turns the
// shared corners into tees and the two read as one frame.
void draw_menu(data::Session& session) {
  platform::Video& video = session.video();
  ui::Ui& ui = session.ui;
  video.clear(7, 0);
  video.set_colors(kBrown, 0);
  ui.draw_box(6, 27, 27, 3);
  ui.draw_box(8, 27, 27, 9);
  video.set_colors(kGreen, 0);
  ui.print_at(7, 31, "-  SUPPLIERS MENU  -");
  video.set_colors(kBrown, 0);
  ui.print_at(10, 30, "1.  Supplier Entries");
  ui.print_at(12, 30, "2.  Supplier Listing");
  ui.print_at(14, 30, "3.  Main Menu");
  ui.print_at(17, 34, "Choice:");
}

void draw_entry_screen(data::Session& session) {
  platform::Video& video = session.video();
  ui::Ui& ui = session.ui;
  video.clear(7, 0);
  video.set_colors(kCyan, 0);
  ui.draw_box(9, 29, 22, 3);
  video.set_colors(kBrown, 0);
  ui.print_at(10, 32, "SUPPLIER ENTRIES");
  video.set_colors(kCyan, 0);
  ui.draw_box(12, 29, 22, 3);
  ui.print_at(13, 31, "Supplier No.");
  ui.print_at(17, 35, "F10 = MENU");
}

// The number goes into the working record before the form runs, and store_all later takes it from
// there. Esc, F4, F6 and F8 leave before the file is touched.
void add_supplier(data::Session& session, const std::string& number) {
  auto& suppliers = session.files.suppliers;
  suppliers.working.supplier_no = number;
  const platform::Key key = session.forms.run_form(forms::kSuplins);
  if (key == keys::kEsc || key == keys::kF4 || key == keys::kF6 || key == keys::kF8) return;
  suppliers.clear_for_new_record();
  suppliers.store_all();
  data::saved_or_told(session, data::insert_record(session.files, suppliers));
}

// Expects the supplier in the file buffer, as left by get_equal. F4 deletes here, while on the
// form for a new supplier it only leaves, so it is tested apart from the other leaving keys.
void change_supplier(data::Session& session) {
  auto& suppliers = session.files.suppliers;
  session.machine.tone(platform::tones::kRecordFoundHz, 0.1);
  const platform::Key key = session.forms.run_form(forms::kSuplcge);
  if (key == keys::kEsc || key == keys::kF6 || key == keys::kF8) return;
  if (key == keys::kF4) {
    if (confirm_delete(session)) data::saved_or_told(session, data::delete_record(session.files, suppliers));
    return;
  }
  data::save_form_changes(session, suppliers);
}

void supplier_entries(data::Session& session) {
  for (;;) {
    draw_entry_screen(session);
    // A function key that ends a prompt switches this off again, so it is set before each one.
    session.ui.function_keys_enabled = true;
    // Supplier numbers are kept as typed: a1 and A1 are two suppliers.
    const ui::Ui::Answer answer = session.ui.prompt(13, 44, 5, 'A', {}, lookup::supplier_list(session));
    if (answer.exit == ui::kExitF10 || answer.exit == ui::kExitF4 || answer.exit == ui::kExitF8) return;
    if (answer.text.empty()) {
      session.machine.beep();
      continue;
    }
    if (session.files.found(session.files.get_equal(session.files.suppliers, answer.text))) {
      change_supplier(session);
    } else {
      add_supplier(session, answer.text);
    }
  }
}

reports::ReportHeader listing_header() {
  return {.title = "                        * * *  SUPPLIER LISTING  * * *              ",
          .empty_line_after_title = true,
          .headings = {"No.   Name                            Phone               Comments ",
                       "      Address                         City-State-Zip "},
          .dated = false};
}

// Each supplier takes three lines, the last one empty. Cancel and page break are checked between
// suppliers, not between the lines of one, and fill_page runs after a cancel as well.
void supplier_listing(data::Session& session) {
  const data::Template first_line(
      "\\   \\ \\                            \\  \\           \\       \\                  \\");
  const data::Template second_line(
      "      \\                            \\  \\                                      \\");
  auto& suppliers = session.files.suppliers;

  reports::show_printing_notice(session);
  ui::ProgressCount progress = reports::count_under_printing_notice(session, session.files.count(suppliers));
  reports::ReportPrinter printer(session, listing_header());
  printer.print_first_header();
  for (recman::Status status = session.files.get_first(suppliers); session.files.found(status);
       status = session.files.get_next(suppliers)) {
    progress.step();
    const SupplierRecord supplier = suppliers.record();
    printer.print(first_line, {supplier.supplier_no, supplier.name, supplier.phone, supplier.comments});
    printer.print(second_line, {supplier.address, supplier.city_state_zip});
    printer.print("");
    if (reports::cancel_requested(session)) break;
    printer.break_page_after(60);
  }
  printer.fill_page();
}

}  // namespace

void suppliers_menu(data::Session& session) {
  draw_menu(session);
  for (;;) {
    // An empty or non-numeric answer counts as 0.
    const int choice = static_cast<int>(forms::numeric_value(session.ui.prompt(17, 43, 1, 'N').text));
    switch (choice) {
      case 1: supplier_entries(session); break;
      case 2: supplier_listing(session); break;
      case 3: return;
      // The continue goes to the for loop and skips the redraw: a wrong choice leaves the menu as
      // it stands, while a finished job is followed by draw_menu.
      default: session.machine.beep(); continue;
    }
    draw_menu(session);
  }
}

}  // namespace inv::stock
