// Placeholders until item entries, item changes and suppliers are built:
// each beeps and returns to the menu it came from.
#include "stock/item_changes.h"
#include "stock/items.h"
#include "stock/suppliers.h"

namespace inv::stock {

void item_entries(data::Session& session) { session.machine.beep(); }
void on_order_entries(data::Session& session) { session.machine.beep(); }
void price_changes(data::Session& session) { session.machine.beep(); }
void sales_to_date_changes(data::Session& session) { session.machine.beep(); }
void suppliers_menu(data::Session& session) { session.machine.beep(); }

}  // namespace inv::stock
