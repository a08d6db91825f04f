// The writes of the entry and change screens, made so that several stations
// can work on one set of files. Each is one write transaction onto the file
// as it is at that moment: a change re-reads the record the form showed and
// stores into it only what the operator changed on the form, so that what
// another station wrote meanwhile (a posting, a change of another field)
// stays; a record deleted meanwhile is not written again; a wait for the
// other station's lock shows, and one past the wait limit writes nothing.
//
// A save of an item leaves its ledger entry in the same transaction: the
// item as it was read again and as it was written, so that the entry holds
// what the save really changed. A save that changed nothing leaves none.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "data/data_files.h"
#include "data/ledger.h"
#include "data/session.h"
#include "forms/bindings.h"

namespace inv::data {

enum class Saved {
  kDone,
  kGone,   // the record was deleted meanwhile: nothing written
  kAdded,  // a record of the new one's key was added meanwhile: nothing written
  kBusy,   // another station held the files past the wait: nothing written
};

// The ledger entry an item's save leaves.
struct ItemEntry {
  LedgerKind kind;
  platform::DateTime when;
  platform::Station station;
  double quantity = 0;  // put on order
};
// An entry of that kind, made now at the session's station.
ItemEntry item_entry(Session& session, LedgerKind kind, double quantity = 0);

// Reads the record the file's position block stands on again into its
// buffer, lets `change` store into the buffer what is to change, updates the
// record, makes its entry and commits.
Saved save_changes(DataFiles& files, DataFile& file, const std::function<void()>& change,
                   const std::optional<ItemEntry>& entry = std::nullopt);
// Deletes the record the position block stands on, as the file holds it now.
Saved delete_record(DataFiles& files, DataFile& file, const std::optional<ItemEntry>& entry = std::nullopt);
// Inserts the record buffer as a new record.
Saved insert_record(DataFiles& files, DataFile& file, const std::optional<ItemEntry>& entry = std::nullopt);

// Shows, in the message box, why a write did not happen; nothing for kDone.
// True when the write happened.
bool saved_or_told(Session& session, Saved saved);

// True when the bound item is this field of the record.
template <class Record>
bool binds_field(const forms::BoundItem& item, const Record& record, const FieldSpec<Record>& field) {
  return std::visit(
      [&](auto* bound) {
        using Bound = std::remove_pointer_t<decltype(bound)>;
        if constexpr (std::is_same_v<Bound, std::string>) {
          return field.is_text() && bound == &(record.*std::get<0>(field.member));
        } else if constexpr (std::is_same_v<Bound, double>) {
          return !field.is_text() && bound == &(record.*std::get<1>(field.member));
        } else {
          return false;
        }
      },
      item);
}

// Stores into the file's buffer each field of its working record that is
// among the items the last form changed.
template <class Record>
void store_changed_fields(RecordFile<Record>& file, std::span<const forms::BoundItem> changed) {
  for (const auto& field : Layout<Record>::fields()) {
    for (const forms::BoundItem& item : changed) {
      if (binds_field(item, file.working, field)) {
        store_field(std::span<std::uint8_t>(file.buffer), file.working, field);
        break;
      }
    }
  }
}

// What the operator changed on the form that just ended, written into the
// record the form showed as it is now; the message box says when that could
// not be. True when it was written.
template <class Record>
bool save_form_changes(Session& session, RecordFile<Record>& file,
                       const std::optional<ItemEntry>& entry = std::nullopt) {
  const std::vector<forms::BoundItem> changed = session.forms.changed_items();
  return saved_or_told(session, save_changes(
                                    session.files, file, [&] { store_changed_fields(file, changed); }, entry));
}

}  // namespace inv::data
