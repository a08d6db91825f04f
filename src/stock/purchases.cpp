/*
 * Covers a purchase from entry to posting: it is entered, changed, reported and finally processed
 * into the item master. The shared screens and loops are called with callbacks that hold what is
 * particular to purchases. A stored flag ties the steps together: a saved or changed purchase sets
 * it to 'N', the report sets it to 'Y', and processing asks for confirmation while it is 'N'.
 */
#include "stock/purchases.h"

#include "data/messages.h"
#include "data/saves.h"
#include "data/settings_files.h"
#include "stock/posting.h"
#include "stock/transactions.h"

namespace inv::stock {
namespace {

namespace keys = platform::keys;

using namespace platform::colors;
constexpr std::string_view kTaxAndMenu = "F8 = CHANGE TAX    F10 = MENU";

const ItemNumberScreen kEntryScreen{"INVENTORY PURCHASES ENTRY", 27, kCyan, kBrown, kTaxAndMenu, 23, true};
const ItemNumberScreen kChangesScreen{"INVENTORY PURCHASE CHANGES", 26, kBrown, kCyan, kTaxAndMenu, 23, true};

const data::Template kLine1("\\          \\  \\                       \\   \\ \\  ####,###,###.## ###,###,###.###");
const data::Template kLine2("                \\                  \\                            ###,###,###.##");
const data::Template kTotals("                 TOTAL PURCHASES                              #,###,###,###.##");

const reports::ReportHeader kHeader{
    .title = "                        * * *  PURCHASES REPORT  * * *              ",
    .empty_line_after_title = true,
    .headings = {"Item No.      Description                Unit         Quantity       Unit Cost",
                 "                Reference                                           Total Cost"},
    .dated = true};

void save_new_purchase(data::Session& session) {
  auto& purchases = session.files.purchases;
  data::PurchaseRecord& purchase = purchases.working;
  // The item must already stand in the record buffer when this runs. Its number, description and
  // unit are copied into the purchase, so the report prints them without reading the item again.
  const data::ItemRecord item = session.files.items.record();
  purchase.item_no = item.item_no;
  purchase.description = item.description;
  purchase.unit = item.unit;
  // The tax goes into the stored cost, unrounded; changes never add it again.
  // The rate is the one in force now, whichever station set it.
  data::load_tax_settings(session);
  // The rate is a fraction: at 0.05 a typed cost of 10.00 is stored as 10.50. A rate of 0.0001 or
  // less counts as no tax.
  if (session.settings.tax_rate > 0.0001) purchase.unit_cost *= 1 + session.settings.tax_rate;
  // Has to come before store_all, which fills the new record from the working values.
  purchases.clear_for_new_record();
  purchases.store_all();
  // A purchase that was not saved leaves the flag alone, since an earlier report still covers the
  // file.
  if (data::saved_or_told(session, data::insert_record(session.files, purchases))) {
    data::set_purchases_report_printed(session, 'N');
  }
}

double print_purchase(data::Session& session, reports::ReportPrinter& printer) {
  const data::PurchaseRecord purchase = session.files.purchases.record();
  // The stored cost includes the tax, so the total does too: 12 at 10.50 give 126.00. The caller
  // gets it unrounded for the report's total.
  const double total_cost = purchase.unit_cost * purchase.quantity;
  printer.print(kLine1, {purchase.item_no, purchase.description, purchase.unit, purchase.quantity, purchase.unit_cost});
  printer.print(kLine2, {purchase.reference, total_cost});
  printer.print("");
  return total_cost;
}

}  // namespace

void purchases_entry(data::Session& session) {
  enter_transactions(session, kEntryScreen,
                     {forms::kPurins, {keys::kEsc, keys::kF4, keys::kF8}, [&] { save_new_purchase(session); }});
}

void purchase_changes(data::Session& session) {
  auto& purchases = session.files.purchases;
  change_transactions(
      session, kChangesScreen,
      {forms::kPurcge, purchases,
       // The cost is stored as it stands: its tax was added at entry.
       [&](std::span<const forms::BoundItem> changed) { data::store_changed_fields(purchases, changed); },
       [&] { data::set_purchases_report_printed(session, 'N'); }});
}

void purchases_report(data::Session& session) {
  const WaitingReport report{kHeader, 60, kTotals};
  print_waiting_report(session, session.files.purchases, report,
                       [&](reports::ReportPrinter& printer) { return print_purchase(session, printer); });
  // Also after a cancel.
  data::set_purchases_report_printed(session, 'Y');
}

void process_purchases(data::Session& session) {
  // Another station may have entered purchases since this one printed the report.
  data::load_tax_settings(session);
  // The load above also refreshes this flag. The question is asked only when it is 'N', and any
  // answer but "Y" leaves before a purchase is touched.
  if (session.settings.purchases_report_printed == 'N' &&
      ask_process_anyway(session, "A FINAL PURCHASES REPORT HAS NOT BEEN PRINTED!",
                         "DO YOU WISH TO PROCESS PURCHASES ANYWAY? (Y/N)", 16) != "Y") {
    return;
  }
  show_processing_notice(session, "PROCESSING PURCHASES...", 29);
  // After a refusal the purchases not yet posted are still waiting, and processing can simply be
  // run again.
  if (!post_purchases(session)) data::message_box(session, data::kFilesBusy);
}

}  // namespace inv::stock
