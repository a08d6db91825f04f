/*
 * Builds the stock card of one item by replaying its ledger entries. The entries are read by key
 * and merged with the later resets in sequence order. A walk over them then carries the on hand
 * from entry to entry, noting each place where an entry found something else. Those breaks and the
 * comparison of the final on hand with the item master decide the verdict and the foot.
 */
#include "stock_card.h"

#include <algorithm>
#include <stdexcept>

#include "data/ledger.h"
#include "file_kinds.h"

namespace inv::invdata {
namespace {

using data::LedgerRecord;

// An image whose item number is blank stands for no item, and its on hand is not to be used.
bool is_item(const data::ItemRecord& image) { return image.item_no.find_first_not_of(' ') != std::string::npos; }

// Every entry whose key starts with the item number, in number order.
std::vector<LedgerRecord> entries_of(data::DataFiles& files, const std::string& item_no) {
  auto& ledger = files.ledger;
  std::vector<LedgerRecord> entries;
  // Starts at the lowest key wanted for this item; the entry numbered 0 itself is passed over
  // below.
  recman::Status status = files.get_greater_or_equal(ledger, item_no + data::sequence_text(0));
  for (; status == recman::kOk; status = files.get_next(ledger)) {
    // The key search only sets the start, so without this check the loop would run on into the
    // entries of the next item number.
    if (!std::equal(item_no.begin(), item_no.end(), ledger.buffer.begin())) break;
    LedgerRecord entry = ledger.record();
    if (entry.sequence != data::sequence_text(0)) entries.push_back(std::move(entry));
  }
  // Leaving at another item's entry keeps the status kOk, and the end of the file is a normal end
  // too; anything else would mean a card cut short.
  if (status != recman::kOk && status != recman::kEndOfFile) {
    throw std::runtime_error("the ledger cannot be read (status " + std::to_string(recman::number(status)) + ")");
  }
  return entries;
}

bool is_reset(const LedgerRecord& entry) {
  const auto kind = data::ledger_kind(entry.kind);
  return kind == data::LedgerKind::kPeriodReset || kind == data::LedgerKind::kHistoryReset;
}

std::string number(double value) { return format_double(value); }

}  // namespace

StockCard read_stock_card(data::DataFiles& files, const std::string& item_no) {
  StockCard card;
  if (files.get_equal(files.items, item_no) == recman::kOk) card.item = files.items.record();

  std::vector<LedgerRecord> entries = entries_of(files, item_no);
  if (!entries.empty()) {
    const std::string first = entries.front().sequence;
    const std::string no_item = data::fit("", item_no.size());
    // Resets are looked up under the blank item number. If that is the number asked for, they are
    // among the entries already and would be listed twice.
    std::vector<LedgerRecord> resets = no_item == item_no ? std::vector<LedgerRecord>{} : entries_of(files, no_item);
    // Only resets from the first entry on belong to the card: with a first sequence of 5, a reset
    // at 3 is dropped and one at 8 stays.
    std::erase_if(resets, [&](const LedgerRecord& entry) { return !is_reset(entry) || entry.sequence < first; });
    entries.insert(entries.end(), resets.begin(), resets.end());
    std::sort(entries.begin(), entries.end(),
              [](const LedgerRecord& a, const LedgerRecord& b) { return a.sequence < b.sequence; });
  }

  std::optional<double> standing;  // the on hand where the card stands
  bool item_left = false;          // by the last entry of the item
  std::vector<std::string> breaks;
  for (LedgerRecord& entry : entries) {
    // The entry is moved into the line, so everything below reads line.entry and not the emptied
    // loop variable.
    CardLine line{std::move(entry), {}, {}};
    line.view = view_of(line.entry);
    // A reset gets its line on the card but leaves the on hand carried forward as it was.
    if (!is_reset(line.entry)) {
      const double found = is_item(line.entry.before) ? line.entry.before.on_hand : 0;
      if (!standing) {
        if (is_item(line.entry.before)) card.opening = found;
      } else if (found != *standing) {
        // If the card stood at 12 and this entry found 10, the gap is noted here. The walk then
        // goes on from what this entry left, so one outside change is not reported again at later
        // entries.
        line.gap = "the item held " + number(found) + " on hand here, where the card stood at " + number(*standing);
        breaks.push_back(line.entry.sequence);
      }
      item_left = line.view.leaves_item;
      standing = item_left ? line.entry.after.on_hand : 0;
    }
    card.lines.push_back(std::move(line));
  }

  // Where the end of the card and the item master disagree, if they do.
  std::string end_fault;
  // With nothing to replay, the card never reconciles, whether or not the item exists. An item
  // that is gone is no fault when its last entry left none.
  if (!standing) {
    end_fault = card.item ? "the ledger has no entry of this item; the item master holds " +
                                number(card.item->on_hand) + " on hand"
                          : "no such item, and no entry of it in the ledger";
  } else if (card.item && card.item->on_hand != *standing) {
    end_fault =
        "the card ends at " + number(*standing) + " on hand, the item master holds " + number(card.item->on_hand);
  } else if (!card.item && item_left) {
    end_fault = "the card ends at " + number(*standing) + " on hand, but the item is not in the item master";
  }
  if (!breaks.empty()) {
    std::string where;
    for (const std::string& sequence : breaks) where += (where.empty() ? "" : ", ") + sequence;
    const std::string changed =
        "the on hand changed outside the ledger before entr" + std::string(breaks.size() == 1 ? "y " : "ies ") + where;
    // A break in the middle is a fault even when the end agrees with the item master; when both
    // are wrong, the breaks are named first.
    end_fault = end_fault.empty() ? changed : changed + "; " + end_fault;
  }
  card.reconciles = end_fault.empty();
  if (!card.reconciles) {
    card.foot = "Does not reconcile: " + end_fault + ".";
  } else if (card.item) {
    // An on hand is known here, since its absence has already set a fault.
    card.foot = "Reconciles: read forward from its first entry, the card ends at " + number(*standing) +
                " on hand, as the item master holds.";
  } else {
    card.foot = "Reconciles: the item is not in the item master, and its last entry leaves none.";
  }
  return card;
}

}  // namespace inv::invdata
