// The four inventory reports of the inventory menu.
#pragma once

#include "data/session.h"

namespace inv::reports {

void inventory_report(data::Session& session);
void minimum_report(data::Session& session);
void inventory_listing(data::Session& session);
void on_hand_report(data::Session& session);

}  // namespace inv::reports
