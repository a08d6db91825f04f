/*
 * Runs the sales menu and the four jobs behind it: entering sales, changing waiting ones, printing
 * them and posting them. The entry, change and report loops come from stock/transactions.h; the
 * functions here hand them a form, the texts and a callback. The jobs meet in the sales file and
 * in a report-printed flag: a stored sale sets it to N, the report sets it to Y, and processing
 * asks first while it is N.
 */
#include "stock/sales.h"

#include "data/messages.h"
#include "data/saves.h"
#include "data/settings_files.h"
#include "stock/posting.h"
#include "stock/transactions.h"

namespace inv::stock {
namespace {

namespace keys = platform::keys;

using namespace platform::colors;

const ItemNumberScreen kEntryScreen{"INVENTORY SALES ENTRY", 29, kCyan, kBrown, "F10 = MENU", 33, false};
const ItemNumberScreen kChangesScreen{"INVENTORY SALE CHANGES", 28, kBrown, kCyan, "F10 = MENU", 33, false};

// The templates are filled by position: kLine1 takes the five values print_sale passes first,
// kLine2 the reference and the total, and kTotals the one sum of the report. A value added or
// moved in print_sale needs the same change here.
const data::Template kLine1("\\          \\  \\                       \\   \\ \\   ###,###,###.## ###,###,###.###");
const data::Template kLine2("                \\                  \\                            ###,###,###.##");
const data::Template kTotals("                 TOTAL SALES                                    ###,###,###.##");

const reports::ReportHeader kHeader{
    .title = "                          * * *  SALES REPORT  * * *                ",
    .empty_line_after_title = true,
    .headings = {"Item No.      Description                Unit         Quantity      Unit Price",
                 "                Reference                                           Total Sale"},
    .dated = true};

// Relies on enter_transactions having just read the item, since number, description and unit are
// copied from the item buffer. The working record must be complete before store_all takes the new
// sale from it. The flag goes to N only once the insert has succeeded, so a failed save leaves it
// alone.
void save_new_sale(data::Session& session) {
  auto& sales = session.files.sales;
  const data::ItemRecord item = session.files.items.record();
  sales.working.item_no = item.item_no;
  sales.working.description = item.description;
  sales.working.unit = item.unit;
  sales.clear_for_new_record();
  sales.store_all();
  if (data::saved_or_told(session, data::insert_record(session.files, sales))) {
    data::set_sales_report_printed(session, 'N');
  }
}

void sales_entry(data::Session& session) {
  enter_transactions(session, kEntryScreen,
                     {forms::kSalins, {keys::kEsc, keys::kF4, keys::kF6, keys::kF8}, [&] { save_new_sale(session); }});
}

// The sales report flag is left alone by changes: it only records whether a
// sale was entered since the report.
void sale_changes(data::Session& session) {
  auto& sales = session.files.sales;
  change_transactions(
      session, kChangesScreen,
      {forms::kSalcge, sales,
       [&](std::span<const forms::BoundItem> changed) { data::store_changed_fields(sales, changed); }, [] {}});
}

// A sale of 4 at 2.50 prints and returns 10.00; print_waiting_report adds the returned amounts up
// for the totals line.
double print_sale(data::Session& session, reports::ReportPrinter& printer) {
  const data::SaleRecord sale = session.files.sales.record();
  const double total_sale = sale.unit_price * sale.quantity;
  printer.print(kLine1, {sale.item_no, sale.description, sale.unit, sale.quantity, sale.unit_price});
  printer.print(kLine2, {sale.reference, total_sale});
  printer.print("");
  return total_sale;
}

void sales_report(data::Session& session) {
  const WaitingReport report{kHeader, 58, kTotals};
  print_waiting_report(session, session.files.sales, report,
                       [&](reports::ReportPrinter& printer) { return print_sale(session, printer); });
  // Also after a cancel.
  data::set_sales_report_printed(session, 'Y');
}

void process_sales(data::Session& session) {
  // Another station may have entered sales since this one printed the
  // report. Only a plain N stops the processing: any other answer goes on.
  data::load_tax_settings(session);
  if (session.settings.sales_report_printed == 'N' &&
      ask_process_anyway(session, "A FINAL SALES REPORT HAS NOT BEEN PRINTED!",
                         "DO YOU WISH TO PROCESS SALES ANYWAY? (Y/N)", 18) == "N") {
    return;
  }
  show_processing_notice(session, "PROCESSING SALES...", 31);
  if (!post_sales(session)) data::message_box(session, data::kFilesBusy);
}

}  // namespace

void sales_menu(data::Session& session) {
  for (;;) {
    const platform::Key key = session.forms.run_form(forms::kSalmenu);
    // These keys choose nothing, so the form is run again without looking at menu_choice.
    if (platform::is_any_of(key, {keys::kEsc, keys::kF4, keys::kF6, keys::kF8, keys::kF10})) continue;
    switch (session.values.menu_choice) {
      case 1: sales_entry(session); break;
      case 2: sale_changes(session); break;
      case 3: sales_report(session); break;
      case 4: process_sales(session); break;
      case 5: return;
      default: session.machine.beep(); break;
    }
  }
}

}  // namespace inv::stock
