// Item entries: adding, changing and deleting items of the item master.
#pragma once

#include "data/session.h"

namespace inv::stock {

void item_entries(data::Session& session);

}  // namespace inv::stock
