// Purchases: entry and changes of waiting purchases, the purchases report,
// and their processing into the item master.
#pragma once

#include "data/session.h"

namespace inv::stock {

void purchases_entry(data::Session& session);
void purchase_changes(data::Session& session);
void purchases_report(data::Session& session);
void process_purchases(data::Session& session);

}  // namespace inv::stock
