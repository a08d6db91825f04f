// Posting waiting purchases and sales into the item master: the item update
// for one transaction, and the walk over a transaction file that updates
// each transaction's item and deletes the transaction.
//
// The walk is crash-safe: each transaction's item update, its ledger entry
// and its deletion are committed together, in batches, so that a run broken
// off anywhere (a failure, a killed process, a power cut) leaves every
// transaction either posted, recorded and gone or unposted and waiting.
// Running the posting again then gives the figures of one uninterrupted run.
#pragma once

#include <chrono>

#include "data/records.h"
#include "data/session.h"

namespace inv::stock {

// Transactions are committed together in batches. A batch ends once
// another station waits for the files, looked at every kLookForOthers, so
// that its save or read waits little longer than a commit; and after
// kLongestPostingBatch, so that a run broken off loses no more than that
// much work (it is posted again on the next run) and the journal stays
// small. Alone, a long posting spends little of its time committing (each
// commit is a synced write of the pages changed).
inline constexpr std::chrono::milliseconds kLookForOthers{10};
inline constexpr std::chrono::milliseconds kLongestPostingBatch{2000};

// The item update for one purchase of `quantity` at `unit_cost` (tax
// included): on hand, average unit cost, last cost and the period purchases.
void post_purchase(data::ItemRecord& item, double quantity, double unit_cost);

// The item update for one sale of `quantity` at `unit_price`: on hand, the
// period sales and their cost. A sale beyond the stock on hand is costed at
// the last cost for the part not in stock, when a last cost is known.
// Returns the cost of the sale, as added to the period cost of sales.
double post_sale(data::ItemRecord& item, double quantity, double unit_price);

// Posts every waiting purchase into its item and empties the purchases file,
// with a ledger entry for each. A purchase of an item that is not on file is
// dropped, and its entry says so. False when another station held the files
// past the wait: the posting stopped with every purchase either posted and
// gone or still waiting. A read or a write that fails is thrown as its
// failure, with the same guarantee.
bool post_purchases(data::Session& session);
// The same for the sales file.
bool post_sales(data::Session& session);

}  // namespace inv::stock
