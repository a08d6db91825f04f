// Suppliers: the suppliers menu, supplier entries and the supplier listing.
#pragma once

#include "data/session.h"

namespace inv::stock {

void suppliers_menu(data::Session& session);

}  // namespace inv::stock
