// Small screens that change one or two figures of an item: on-order
// entries, price changes and sales-to-date changes.
#pragma once

#include "data/session.h"

namespace inv::stock {

void on_order_entries(data::Session& session);
void price_changes(data::Session& session);
void sales_to_date_changes(data::Session& session);

}  // namespace inv::stock
