/*
 * Turns a transaction's bytes and its item's bytes into the item's new bytes and a ledger entry,
 * all in memory. Purchases and sales share one path: a callable applies the stock arithmetic to a
 * decoded item, then the entry is numbered, stamped and encoded with the item's images. The
 * counter lives in the object, so transactions go through one instance in posting order, and the
 * ledger's own record is taken after them.
 */
#include "posting_rows.h"

#include <span>

#include "stock/posting.h"

namespace inv::bench {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::span<std::uint8_t> bytes_of(std::string& text) {
  return {reinterpret_cast<std::uint8_t*>(text.data()), text.size()};
}

// The entry's bytes, with the item before and after where there was one.
std::string entry_bytes(const data::LedgerRecord& entry, std::string_view before, std::string_view after) {
  // Starting from spaces leaves an image blank when there is no item to put in it.
  std::string bytes(data::Layout<data::LedgerRecord>::length, ' ');
  data::store_all(bytes_of(bytes), entry);
  const auto images = data::Layout<data::LedgerRecord>::images();
  // Replacing as many bytes as are put in keeps the entry's length and the offsets after it
  // unchanged.
  if (!before.empty()) bytes.replace(images[0].offset, before.size(), before);
  if (!after.empty()) bytes.replace(images[1].offset, after.size(), after);
  return bytes;
}

}  // namespace

void PostingRows::stamp(data::LedgerRecord& entry) {
  const platform::DateTime when = stamp_.local_time();
  const platform::Station station = stamp_.station();
  entry.date = when.date;
  entry.time = when.time;
  entry.user = station.user;
  entry.terminal = station.terminal;
}

template <class Record, class Apply>
PostingRows::Posted PostingRows::post(std::string_view transaction, std::string_view item, data::LedgerKind kind,
                                      data::LedgerKind dropped, const Apply& apply) {
  const Record posted = data::decode<Record>(bytes_of(transaction));
  Posted rows;
  data::ItemRecord working;
  if (!item.empty()) working = data::decode<data::ItemRecord>(bytes_of(item));
  // Runs even for an item not on file: the entry still needs the transaction's reference, quantity
  // and value, and the changes to the default item are discarded.
  data::LedgerRecord entry = apply(working, posted);
  if (item.empty()) {
    // Any cost worked out from a default item means nothing, so it is cleared.
    entry.cost_of_sales = 0;
    entry.kind = data::kind_text(dropped);
  } else {
    // The copy gives store_all a buffer of the item's own length to write into.
    rows.item = item;
    data::store_all(bytes_of(rows.item), working);
    entry.kind = data::kind_text(kind);
  }
  entry.item_no = posted.item_no;
  // Dropped transactions use up a number too. The first entry gets 1, which leaves 0 to
  // own_record.
  entry.sequence = data::sequence_text(++entries_);
  stamp(entry);
  rows.entry = entry_bytes(entry, item, rows.item);
  return rows;
}

PostingRows::Posted PostingRows::purchase(std::string_view transaction, std::string_view item) {
  return post<data::PurchaseRecord>(transaction, item, data::LedgerKind::kPurchase, data::LedgerKind::kPurchaseDropped,
                                    [](data::ItemRecord& stocked, const data::PurchaseRecord& purchase) {
                                      stock::post_purchase(stocked, purchase.quantity, purchase.unit_cost);
                                      return data::LedgerRecord{.reference = purchase.reference,
                                                                .quantity = purchase.quantity,
                                                                .unit_value = purchase.unit_cost};
                                    });
}

PostingRows::Posted PostingRows::sale(std::string_view transaction, std::string_view item) {
  return post<data::SaleRecord>(transaction, item, data::LedgerKind::kSale, data::LedgerKind::kSaleDropped,
                                [](data::ItemRecord& stocked, const data::SaleRecord& sale) {
                                  const double cost = stock::post_sale(stocked, sale.quantity, sale.unit_price);
                                  return data::LedgerRecord{.reference = sale.reference,
                                                            .quantity = sale.quantity,
                                                            .unit_value = sale.unit_price,
                                                            .cost_of_sales = cost};
                                });
}

std::string PostingRows::own_record() {
  data::LedgerRecord own{.sequence = data::sequence_text(0), .kind = std::string(data::kLedgerOwnKind)};
  // After three postings the entries hold 1 to 3, and this record has sequence 0 and quantity 3.
  // Calling it does not advance the counter.
  own.quantity = static_cast<double>(entries_);
  stamp(own);
  return entry_bytes(own, {}, {});
}

}  // namespace inv::bench
