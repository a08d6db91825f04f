#include "stock/purchases.h"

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
constexpr std::string_view kTaxAndMenu = "F8 = CHANGE TAX    F10 = MENU";

const ItemNumberScreen kEntryScreen{"INVENTORY PURCHASES ENTRY", 27, kCyan, kBrown, kTaxAndMenu, 23};
const ItemNumberScreen kChangesScreen{"INVENTORY PURCHASE CHANGES", 26, kBrown, kCyan, kTaxAndMenu, 23};

const data::Template kLine1("\\          \\  \\                       \\   \\ \\  ####,###,###.## ###,###,###.###");
const data::Template kLine2("                \\                  \\                            ###,###,###.##");
const data::Template kTotals("                 TOTAL PURCHASES                              #,###,###,###.##");

const reports::ReportHeader kHeader{
    .title = "                        * * *  PURCHASES REPORT  * * *              ",
    .empty_line_after_title = true,
    .headings = {"Item No.      Description                Unit         Quantity       Unit Cost",
                 "                Reference                                           Total Cost"},
    .dated = true};

// A new purchase's reserved bytes: the byte blank, the number zero.
void clear_purchase_buffer(data::DataFile& file) {
  std::fill(file.buffer.begin(), file.buffer.end(), ' ');
  std::fill(file.buffer.begin() + 77, file.buffer.end(), 0);
}

enum class Prompted { kItemNumber, kLeave, kRedraw };

// The item-number screen; F8 runs the tax-rate screen, after which the
// screen is drawn again.
Prompted ask(data::Session& session, const ItemNumberScreen& screen, std::string& item_number) {
  const ui::Ui::Answer answer = ask_item_number(session, screen);
  switch (answer.exit) {
    case ui::kExitF10:
    case ui::kExitF4: return Prompted::kLeave;
    case ui::kExitF8: data::tax_rate_screen(session); return Prompted::kRedraw;
    default: item_number = answer.text; return Prompted::kItemNumber;
  }
}

void save_new_purchase(data::Session& session) {
  auto& purchases = session.files.purchases;
  data::PurchaseRecord& purchase = purchases.working;
  const data::ItemRecord item = session.files.items.record();
  purchase.item_no = item.item_no;
  purchase.description = item.description;
  purchase.unit = item.unit;
  // The tax goes into the stored cost, unrounded; changes never add it again.
  if (session.settings.tax_rate > 0.0001) purchase.unit_cost *= 1 + session.settings.tax_rate;
  clear_purchase_buffer(purchases);
  purchases.store_all();
  session.files.insert(purchases);
  data::set_purchases_report_printed(session, 'N');
}

// Runs PURCGE on the purchase in the buffer, and on the next ones while F6
// is pressed.
void change_purchases_from(data::Session& session) {
  auto& files = session.files;
  auto& purchases = files.purchases;
  for (;;) {
    const platform::Key key = session.forms.run_form(forms::kPurcge);
    if (key == keys::kEsc || key == keys::kF8) return;
    if (key == keys::kF6) {
      if (files.get_next(purchases) != 0) {
        data::message_box(session, "NO MORE RECORDS!");
        return;
      }
      continue;
    }
    if (key == keys::kF4) {
      if (confirm_delete(session)) {
        files.remove(purchases);
        data::set_purchases_report_printed(session, 'N');
      }
      return;
    }
    // The cost is stored as it stands: its tax was added at entry.
    purchases.store(&data::PurchaseRecord::quantity);
    purchases.store(&data::PurchaseRecord::unit_cost);
    purchases.store(&data::PurchaseRecord::reference);
    purchases.store(&data::PurchaseRecord::description);
    files.update(purchases);
    data::set_purchases_report_printed(session, 'N');
    return;
  }
}

double print_purchase(data::Session& session, reports::ReportPrinter& printer) {
  const data::PurchaseRecord purchase = session.files.purchases.record();
  const double total_cost = purchase.unit_cost * purchase.quantity;
  printer.print(
      kLine1.format({purchase.item_no, purchase.description, purchase.unit, purchase.quantity, purchase.unit_cost}));
  printer.print(kLine2.format({purchase.reference, total_cost}));
  printer.print("");
  return total_cost;
}

}  // namespace

void purchases_entry(data::Session& session) {
  for (;;) {
    std::string item_number;
    const Prompted prompted = ask(session, kEntryScreen, item_number);
    if (prompted == Prompted::kLeave) return;
    if (prompted == Prompted::kRedraw) continue;
    if (session.files.get_equal(session.files.items, data::capitals(item_number)) != 0) {
      data::message_box(session, "ITEM NUMBER NOT FOUND!");
      continue;
    }
    const platform::Key key = session.forms.run_form(forms::kPurins);
    if (key == keys::kEsc || key == keys::kF4 || key == keys::kF8) continue;
    save_new_purchase(session);
  }
}

void purchase_changes(data::Session& session) {
  for (;;) {
    std::string item_number;
    const Prompted prompted = ask(session, kChangesScreen, item_number);
    if (prompted == Prompted::kLeave) return;
    if (prompted == Prompted::kRedraw) continue;
    // Purchases carry their item numbers in capitals; the number is looked
    // up as typed.
    if (session.files.get_equal(session.files.purchases, item_number) != 0) {
      data::message_box(session, "RECORD NOT FOUND!");
      continue;
    }
    change_purchases_from(session);
  }
}

void purchases_report(data::Session& session) {
  const WaitingReport report{kHeader, 60, kTotals};
  print_waiting_report(session, session.files.purchases, report,
                       [&](reports::ReportPrinter& printer) { return print_purchase(session, printer); });
  // Also after a cancel.
  data::set_purchases_report_printed(session, 'Y');
}

void process_purchases(data::Session& session) {
  if (session.settings.purchases_report_printed == 'N' &&
      ask_process_anyway(session, "A FINAL PURCHASES REPORT HAS NOT BEEN PRINTED!",
                         "DO YOU WISH TO PROCESS PURCHASES ANYWAY? (Y/N)", 16) != "Y") {
    return;
  }
  show_processing_notice(session, "PROCESSING PURCHASES...", 29);
  post_purchases(session);
}

}  // namespace inv::stock
