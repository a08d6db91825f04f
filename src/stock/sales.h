// Sales: the sales menu with sales entry, sale changes, the sales report
// and the processing of sales into the item master.
#pragma once

#include "data/session.h"

namespace inv::stock {

void sales_menu(data::Session& session);

}  // namespace inv::stock
