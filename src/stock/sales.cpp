#include "stock/sales.h"

#include <algorithm>

#include "data/messages.h"
#include "data/settings_files.h"
#include "stock/confirm.h"
#include "stock/posting.h"
#include "stock/transactions.h"

namespace inv::stock {
namespace {

namespace keys = platform::keys;

using namespace platform::colors;

const ItemNumberScreen kEntryScreen{"INVENTORY SALES ENTRY", 29, kCyan, kBrown, "F10 = MENU", 33};
const ItemNumberScreen kChangesScreen{"INVENTORY SALE CHANGES", 28, kBrown, kCyan, "F10 = MENU", 33};

const data::Template kLine1("\\          \\  \\                       \\   \\ \\   ###,###,###.## ###,###,###.###");
const data::Template kLine2("                \\                  \\                            ###,###,###.##");
const data::Template kTotals("                 TOTAL SALES                                    ###,###,###.##");

const reports::ReportHeader kHeader{
    .title = "                          * * *  SALES REPORT  * * *                ",
    .empty_line_after_title = true,
    .headings = {"Item No.      Description                Unit         Quantity      Unit Price",
                 "                Reference                                           Total Sale"},
    .dated = true};

bool is_any_of(const platform::Key& key, std::initializer_list<platform::Key> candidates) {
  return std::find(candidates.begin(), candidates.end(), key) != candidates.end();
}

// The item-number screen: true with the number typed, false when the
// operator leaves with F10, F4 or F8.
bool ask(data::Session& session, const ItemNumberScreen& screen, std::string& item_number) {
  const ui::Ui::Answer answer = ask_item_number(session, screen);
  if (answer.exit != ui::kExitNext) return false;
  item_number = answer.text;
  return true;
}

// A new sale's reserved bytes: the text blank, the number zero.
void clear_sale_buffer(data::DataFile& file) {
  std::fill(file.buffer.begin(), file.buffer.end(), ' ');
  std::fill(file.buffer.begin() + 81, file.buffer.end(), 0);
}

void save_new_sale(data::Session& session) {
  auto& sales = session.files.sales;
  const data::ItemRecord item = session.files.items.record();
  sales.working.item_no = item.item_no;
  sales.working.description = item.description;
  sales.working.unit = item.unit;
  clear_sale_buffer(sales);
  sales.store_all();
  session.files.insert(sales);
  data::set_sales_report_printed(session, 'N');
}

void sales_entry(data::Session& session) {
  std::string item_number;
  while (ask(session, kEntryScreen, item_number)) {
    if (session.files.get_equal(session.files.items, data::capitals(item_number)) != 0) {
      data::message_box(session, "ITEM NUMBER NOT FOUND!");
      continue;
    }
    const platform::Key key = session.forms.run_form(forms::kSalins);
    if (is_any_of(key, {keys::kEsc, keys::kF4, keys::kF6, keys::kF8})) continue;
    save_new_sale(session);
  }
}

// Runs SALCGE on the sale in the buffer, and on the next ones while F6 is
// pressed. The sales report flag is left alone: it only records whether a
// sale was entered since the report.
void change_sales_from(data::Session& session) {
  auto& files = session.files;
  auto& sales = files.sales;
  for (;;) {
    const platform::Key key = session.forms.run_form(forms::kSalcge);
    if (key == keys::kEsc || key == keys::kF8) return;
    if (key == keys::kF6) {
      if (files.get_next(sales) != 0) {
        data::message_box(session, "NO MORE RECORDS!");
        return;
      }
      continue;
    }
    if (key == keys::kF4) {
      if (confirm_delete(session)) files.remove(sales);
      return;
    }
    sales.store(&data::SaleRecord::reference);
    sales.store(&data::SaleRecord::quantity);
    sales.store(&data::SaleRecord::unit_price);
    files.update(sales);
    return;
  }
}

void sale_changes(data::Session& session) {
  std::string item_number;
  while (ask(session, kChangesScreen, item_number)) {
    // Sales carry their item numbers in capitals; the number is looked up
    // as typed.
    if (session.files.get_equal(session.files.sales, item_number) != 0) {
      data::message_box(session, "RECORD NOT FOUND!");
      continue;
    }
    change_sales_from(session);
  }
}

double print_sale(data::Session& session, reports::ReportPrinter& printer) {
  const data::SaleRecord sale = session.files.sales.record();
  const double total_sale = sale.unit_price * sale.quantity;
  printer.print(kLine1.format({sale.item_no, sale.description, sale.unit, sale.quantity, sale.unit_price}));
  printer.print(kLine2.format({sale.reference, total_sale}));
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
  // Only a plain N stops the processing: any other answer goes on.
  if (session.settings.sales_report_printed == 'N' &&
      ask_process_anyway(session, "A FINAL SALES REPORT HAS NOT BEEN PRINTED!",
                         "DO YOU WISH TO PROCESS SALES ANYWAY? (Y/N)", 18) == "N") {
    return;
  }
  show_processing_notice(session, "PROCESSING SALES...", 31);
  post_sales(session);
}

}  // namespace

void sales_menu(data::Session& session) {
  for (;;) {
    const platform::Key key = session.forms.run_form(forms::kSalmenu);
    if (is_any_of(key, {keys::kEsc, keys::kF4, keys::kF6, keys::kF8, keys::kF10})) continue;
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
