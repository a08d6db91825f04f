// The delete question asked before a record is deleted.
#pragma once

#include "data/session.h"

namespace inv::stock {

// Sounds the alert tone, shows "DELETE THIS RECORD? (Y/N)  " in brown
// on black at the row, column 27, waits for one key and echoes it. True only
// for Y or y.
bool confirm_delete(data::Session& session, int row = 24, double tone_ticks = 0.1);

}  // namespace inv::stock
