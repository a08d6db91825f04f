#include "data/saves.h"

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

// The record the block stands on, read again: kOk, or kKeyNotFound when it
// is gone.
recman::Status read_again(DataFiles& files, DataFile& file) {
  return files.found(files.get_current(file)) ? recman::kOk : recman::kKeyNotFound;
}

}  // namespace

Saved save_changes(DataFiles& files, DataFile& file, const std::function<void()>& change) {
  return saved_as(files.write_transaction([&]() -> recman::Status {
    if (const recman::Status found = read_again(files, file); found != recman::kOk) return found;
    change();
    files.check(files.update(file));
    return recman::kOk;
  }));
}

Saved delete_record(DataFiles& files, DataFile& file) {
  // The record read again is what is deleted, as it stands now.
  return saved_as(files.write_transaction([&]() -> recman::Status {
    if (const recman::Status found = read_again(files, file); found != recman::kOk) return found;
    files.check(files.remove(file));
    return recman::kOk;
  }));
}

Saved insert_record(DataFiles& files, DataFile& file) {
  return saved_as(files.write_transaction([&]() -> recman::Status {
    const recman::Status status = files.insert(file);
    if (status != recman::kDuplicateKey) files.check(status);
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
