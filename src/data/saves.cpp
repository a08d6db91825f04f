#include "data/saves.h"

#include <algorithm>
#include <string>
#include <vector>

#include "data/messages.h"
#include "recman/record_manager.h"

namespace inv::data {
namespace {

Saved saved_as(recman::Status status) {
  switch (status) {
    case recman::kOk: return Saved::kDone;
    case recman::kKeyNotFound: return Saved::kGone;
    case recman::kDuplicateKey: return Saved::kAdded;
    default: return Saved::kBusy;  // kFileLocked: every other status has been thrown
  }
}

// Writes the entry of an item's save, between the item as it was and as it
// is now (either may be none); nothing when the bytes did not change.
void make_entry(DataFiles& files, const std::optional<ItemEntry>& entry, std::span<const std::uint8_t> before,
                std::span<const std::uint8_t> after) {
  if (!entry || std::equal(before.begin(), before.end(), after.begin(), after.end())) return;
  const std::span<const std::uint8_t> item = after.empty() ? before : after;
  const std::string item_no(item.begin(), item.begin() + static_cast<std::ptrdiff_t>(Layout<ItemRecord>::key_length));
  LedgerWriter ledger(files, entry->when, entry->station);
  ledger.add(entry->kind, item_no, before, after, {.quantity = entry->quantity});
  ledger.finish();
}

// The record the block stands on, read again: kOk, or kKeyNotFound when it
// is gone.
recman::Status read_again(DataFiles& files, DataFile& file) {
  return files.found(files.get_current(file)) ? recman::kOk : recman::kKeyNotFound;
}

}  // namespace

ItemEntry item_entry(Session& session, LedgerKind kind, double quantity) {
  return {kind, session.machine.local_time(), session.machine.station(), quantity};
}

Saved save_changes(DataFiles& files, DataFile& file, const std::function<void()>& change,
                   const std::optional<ItemEntry>& entry) {
  return saved_as(files.write_transaction([&]() -> recman::Status {
    if (const recman::Status found = read_again(files, file); found != recman::kOk) return found;
    const std::vector<std::uint8_t> before = file.buffer;
    change();
    files.check(files.update(file));
    make_entry(files, entry, before, file.buffer);
    return recman::kOk;
  }));
}

Saved delete_record(DataFiles& files, DataFile& file, const std::optional<ItemEntry>& entry) {
  // The record read again is what is deleted, as it stands now.
  return saved_as(files.write_transaction([&]() -> recman::Status {
    if (const recman::Status found = read_again(files, file); found != recman::kOk) return found;
    files.check(files.remove(file));
    make_entry(files, entry, file.buffer, {});
    return recman::kOk;
  }));
}

Saved insert_record(DataFiles& files, DataFile& file, const std::optional<ItemEntry>& entry) {
  return saved_as(files.write_transaction([&]() -> recman::Status {
    const recman::Status status = files.insert(file);
    if (status != recman::kDuplicateKey) files.check(status);
    if (status == recman::kOk) make_entry(files, entry, {}, file.buffer);
    return status;
  }));
}

bool saved_or_told(Session& session, Saved saved) {
  switch (saved) {
    case Saved::kDone: return true;
    case Saved::kGone: message_box(session, "RECORD DELETED MEANWHILE!"); break;
    case Saved::kAdded: message_box(session, "RECORD ADDED MEANWHILE!"); break;
    case Saved::kBusy: message_box(session, kFilesBusy); break;
  }
  return false;
}

}  // namespace inv::data
