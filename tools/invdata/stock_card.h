// An item's stock card: its ledger entries in the order they were made, with
// the resets since its first one, and whether the card reconciles: read
// forward from the first entry, each entry finds the on hand the one before
// it left, and the last one leaves what the item master holds.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/data_files.h"
#include "ledger_lines.h"

namespace inv::invdata {

struct CardLine {
  data::LedgerRecord entry;
  EntryView view;
  // When the entry found another on hand than the card stood at: says so.
  std::string gap;
};

struct StockCard {
  std::optional<data::ItemRecord> item;  // as the item master holds it now
  std::optional<double> opening;         // on hand before the first entry, when the item was there already
  std::vector<CardLine> lines;
  bool reconciles = true;
  std::string foot;
};

// Reads the card of the item number (blank-filled to its width) from the
// open item master and ledger. Throws std::runtime_error when a record
// cannot be read.
StockCard read_stock_card(data::DataFiles& files, const std::string& item_no);

}  // namespace inv::invdata
