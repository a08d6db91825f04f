// The two resets of the period processing menu. The period reset sets the
// period purchases, sales and cost of sales of every item to zero; the
// history reset sets the sales to date of every item to zero. Each asks
// for confirmation first (only Y or y goes ahead) and changes every item or,
// when a record cannot be written, none.
#pragma once

#include "data/session.h"

namespace inv::period {

void period_reset(data::Session& session);
void history_reset(data::Session& session);

}  // namespace inv::period
