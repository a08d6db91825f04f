#include "stock/posting.h"

#include <array>
#include <vector>

#include "data/ledger.h"
#include "ui/progress.h"

namespace inv::stock {
namespace {

using data::ItemRecord;

// What posting one kind of transaction changes in its item.
template <class Transaction>
struct Posting;

template <>
struct Posting<data::PurchaseRecord> {
  static constexpr data::LedgerKind kKind = data::LedgerKind::kPurchase;
  static constexpr data::LedgerKind kDropped = data::LedgerKind::kPurchaseDropped;
  static data::RecordFile<data::PurchaseRecord>& file(data::DataFiles& files) { return files.purchases; }
  static data::Movement movement(const data::PurchaseRecord& purchase) {
    return {purchase.quantity, purchase.unit_cost, 0, purchase.reference};
  }
  // Returns what the posting adds to the cost of sales: nothing.
  static double apply(ItemRecord& item, const data::PurchaseRecord& purchase) {
    post_purchase(item, purchase.quantity, purchase.unit_cost);
    return 0;
  }
  static constexpr std::array<double ItemRecord::*, 5> changed{
      &ItemRecord::on_hand, &ItemRecord::unit_cost, &ItemRecord::last_cost, &ItemRecord::period_purchases_qty,
      &ItemRecord::period_purchases_cost};
};

template <>
struct Posting<data::SaleRecord> {
  static constexpr data::LedgerKind kKind = data::LedgerKind::kSale;
  static constexpr data::LedgerKind kDropped = data::LedgerKind::kSaleDropped;
  static data::RecordFile<data::SaleRecord>& file(data::DataFiles& files) { return files.sales; }
  static data::Movement movement(const data::SaleRecord& sale) {
    return {sale.quantity, sale.unit_price, 0, sale.reference};
  }
  static double apply(ItemRecord& item, const data::SaleRecord& sale) {
    return post_sale(item, sale.quantity, sale.unit_price);
  }
  static constexpr std::array<double ItemRecord::*, 5> changed{
      &ItemRecord::on_hand, &ItemRecord::period_sales_qty, &ItemRecord::period_sales_amount,
      &ItemRecord::period_cost_of_sales, &ItemRecord::unit_cost};
};

// False when another station held the files past the wait: the batch under
// way was undone, and the posting stopped there.
template <class Transaction>
bool post_all(data::Session& session) {
  using Kind = Posting<Transaction>;
  data::DataFiles& files = session.files;
  auto& transactions = Kind::file(files);
  auto& items = files.items;
  // Under the processing notice.
  ui::ProgressCount progress(session.machine, 19, 27, 28, files.count(transactions));
  std::vector<std::uint8_t> before;
  // Transactions of items all over the item master: each batch's changed
  // pages are written once, at its commit.
  struct HoldChangedPages {
    data::DataFiles& files;
    ~HoldChangedPages() { files.hold_changed_pages(false); }
  } hold{files};
  files.hold_changed_pages(true);
  bool more = true;
  while (more) {
    // Every transaction visited is deleted, so the first one left is always
    // the next to post: each batch starts with Get First, and no position
    // has to outlive a commit. Nothing of a batch is written outside its
    // transaction: a read or write that fails undoes the batch, its ledger
    // entries with it, and ends the run, so that no transaction is ever
    // posted without being deleted.
    bool others_waiting = false;
    const recman::Status written = files.write_transaction([&]() -> recman::Status {
      data::LedgerWriter ledger(files, session.machine.local_time(), session.machine.station());
      const auto batch_end = session.machine.now() + kLongestPostingBatch;
      auto next_look = session.machine.now() + kLookForOthers;
      more = files.found(files.get_first(transactions));
      while (more) {
        progress.step();
        const Transaction transaction = transactions.record();
        data::Movement movement = Kind::movement(transaction);
        if (files.found(files.get_equal(items, transaction.item_no))) {
          before = items.buffer;
          items.decode();
          movement.cost_of_sales = Kind::apply(items.working, transaction);
          // Only the posted figures are stored: the item's other bytes stay as read.
          for (auto member : Kind::changed) items.store(member);
          files.check(files.update(items));
          ledger.add(Kind::kKind, transaction.item_no, before, items.buffer, movement);
        } else {
          ledger.add(Kind::kDropped, transaction.item_no, {}, {}, movement);
        }
        files.check(files.remove(transactions));
        more = files.found(files.get_next(transactions));
        const auto now = session.machine.now();
        if (now >= batch_end) break;
        if (now >= next_look) {
          next_look = now + kLookForOthers;
          if ((others_waiting = files.others_waiting())) break;
        }
      }
      ledger.finish();
      return recman::kOk;
    });
    if (written == recman::kFileLocked) return false;
    if (more && others_waiting) files.let_others_in();
  }
  // The emptied file is left as small as it was before the transactions
  // came; should that fail, it keeps its pages for the next ones.
  files.give_back_free_pages(transactions);
  return true;
}

}  // namespace

void post_purchase(ItemRecord& item, double quantity, double unit_cost) {
  const double old_unit_cost = item.unit_cost;
  const double old_last_cost = item.last_cost;
  item.last_cost = unit_cost;
  const double value = quantity * unit_cost + item.on_hand * item.unit_cost;
  item.on_hand += quantity;
  // With (nearly) nothing on hand there is no average to take.
  if (item.on_hand > 0.01) item.unit_cost = value / item.on_hand;
  item.period_purchases_qty += quantity;
  item.period_purchases_cost += unit_cost * quantity;
  // A cost of (nearly) zero is no cost: the item keeps the one it had.
  if (item.unit_cost < 0.001) item.unit_cost = old_unit_cost;
  if (item.last_cost < 0.001) item.last_cost = old_last_cost;
}

double post_sale(ItemRecord& item, double quantity, double unit_price) {
  // Each part goes into the period figure on its own: adding their sum
  // instead could round differently.
  double cost = 0;
  const auto add_cost = [&](double part) {
    item.period_cost_of_sales += part;
    cost += part;
  };
  if (quantity > item.on_hand && item.last_cost > 0.001) {
    // What is not in stock is costed at the last purchase cost, which also
    // becomes the item's cost from now on.
    if (item.on_hand < 0.01) {
      item.unit_cost = item.last_cost;
      add_cost(item.unit_cost * quantity);
    } else {
      add_cost(item.unit_cost * item.on_hand);
      item.unit_cost = item.last_cost;
      add_cost(item.unit_cost * (quantity - item.on_hand));
    }
  } else {
    add_cost(item.unit_cost * quantity);
  }
  item.period_sales_qty += quantity;
  item.period_sales_amount += quantity * unit_price;
  item.on_hand -= quantity;
  return cost;
}

bool post_purchases(data::Session& session) { return post_all<data::PurchaseRecord>(session); }

bool post_sales(data::Session& session) { return post_all<data::SaleRecord>(session); }

}  // namespace inv::stock
