// Placeholders until purchases and sales are built: each beeps and returns
// to the menu it came from.
#include "stock/purchases.h"
#include "stock/sales.h"

namespace inv::stock {

void purchases_entry(data::Session& session) { session.machine.beep(); }
void purchase_changes(data::Session& session) { session.machine.beep(); }
void purchases_report(data::Session& session) { session.machine.beep(); }
void process_purchases(data::Session& session) { session.machine.beep(); }
void sales_menu(data::Session& session) { session.machine.beep(); }

}  // namespace inv::stock
