// The stock ledger, MQINVLED.DAT: one entry for every change to an item,
// written in the same transaction as the change, so that a run broken off
// at any moment leaves both or neither.
//
// Each entry has a sequence number, unique and increasing across every
// station: the number is taken inside the write transaction, which no other
// station can hold at the same time. The ledger's own record (a blank item
// number, sequence 0, kind LEDGER) keeps the last number issued in its
// quantity, so that the next one is found with one read however large the
// ledger is. A ledger without it (a new one) counts from its highest entry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_files.h"
#include "platform/station.h"

namespace inv::data {

enum class LedgerKind {
  kPurchase,
  kSale,
  kPurchaseDropped,  // posted against an item number that is not on file
  kSaleDropped,
  kItemAdded,
  kItemChanged,
  kItemDeleted,
  kPrice,
  kOnOrder,
  kSalesToDate,
  kPeriodReset,
  kHistoryReset,
};

// The text an entry's kind field holds, and back.
std::string_view kind_text(LedgerKind kind);
std::optional<LedgerKind> ledger_kind(std::string_view text);

inline constexpr std::string_view kLedgerOwnKind = "LEDGER";
// The key of the ledger's own record.
std::string ledger_own_key();

// What a posting moved; the rest of an entry is the item before and after.
struct Movement {
  double quantity = 0;
  double unit_value = 0;
  double cost_of_sales = 0;
  std::string_view reference;
};

// Writes entries inside the write transaction the caller holds open.
class LedgerWriter {
 public:
  LedgerWriter(DataFiles& files, platform::DateTime when, platform::Station station);

  // Adds one entry for `item_no`: the item before and after as item record
  // bytes, empty for no item. Throws platform::Failure when the ledger
  // refuses it, so that the change it records is undone with it.
  void add(LedgerKind kind, std::string_view item_no, std::span<const std::uint8_t> before,
           std::span<const std::uint8_t> after, const Movement& movement = {});
  // Writes down the last number issued; call before the transaction commits.
  void finish();

 private:
  std::uint64_t next_number();

  DataFiles& files_;
  platform::DateTime when_;
  platform::Station station_;
  std::optional<std::uint64_t> last_issued_;  // read at the first entry
  bool own_record_found_ = false;
};

// The functions below take the open ledger as a data file of its own, so
// that the utility can use them on a ledger under any name.

// The last number the ledger issued, from its own record or else from its
// highest entry; nullopt when a record cannot be read.
std::optional<std::uint64_t> last_issued_number(DataFiles& files, DataFile& ledger, bool* from_own_record = nullptr);

// Raises the last number issued in the ledger's own record, when it has one,
// to at least `number`; for entries added from elsewhere. Returns the status.
recman::Status raise_last_issued(DataFiles& files, DataFile& ledger, std::uint64_t number);

// What is wrong with one ledger record taken by itself: a number that is
// not twelve digits, a kind, date or time that no entry has, an item image
// of another item, a number 0 that is not the ledger's own record. Empty
// when nothing is.
std::string ledger_record_fault(std::span<const std::uint8_t> record);

// Reads every entry of the open ledger and says what is wrong with them: a
// number that is not twelve digits or that two entries share, a kind, date
// or time that no entry has, an item image of another item, an own record
// behind the highest number. Empty when the ledger is sound.
std::vector<std::string> check_ledger(DataFiles& files, DataFile& ledger);

}  // namespace inv::data
