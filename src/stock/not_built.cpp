// Features that are not built yet beep and return to the menu they came from.
#include "stock/item_changes.h"
#include "stock/items.h"
#include "stock/purchases.h"
#include "stock/sales.h"
#include "stock/suppliers.h"

namespace inv::stock {

// purchases.cpp defines this function and the next three as well; a program can link only one
// definition of each, so the two files cannot be built in together.
void purchases_entry(data::Session& session) { session.machine.beep(); }
void purchase_changes(data::Session& session) { session.machine.beep(); }
void purchases_report(data::Session& session) { session.machine.beep(); }
// Nothing is posted, so waiting purchases stay in their file.
void process_purchases(data::Session& session) { session.machine.beep(); }
void sales_menu(data::Session& session) { session.machine.beep(); }
// Also defined in items.cpp, and the next three in item_changes.cpp.
void item_entries(data::Session& session) { session.machine.beep(); }
void on_order_entries(data::Session& session) { session.machine.beep(); }
void price_changes(data::Session& session) { session.machine.beep(); }
void sales_to_date_changes(data::Session& session) { session.machine.beep(); }
void suppliers_menu(data::Session& session) { session.machine.beep(); }

}  // namespace inv::stock
