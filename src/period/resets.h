// The two resets of the period processing menu. The period reset sets the
// period purchases, sales and cost of sales of every item to zero; the
// history reset sets the sales to date of every item to zero. Each asks
// for confirmation first (only Y or y goes ahead), takes a backup of the
// files into backups/ (the last twelve of each reset are kept), and changes
// every item or, when the backup fails or a record cannot be written, none.
// A reset leaves one ledger entry, naming its backup.
#pragma once

#include "data/session.h"

namespace inv::period {

void period_reset(data::Session& session);
void history_reset(data::Session& session);

}  // namespace inv::period
