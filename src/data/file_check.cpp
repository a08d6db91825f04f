/*
 * Runs the record manager's own check on one file, compares the definition it reports with the one
 * derived from the record layout, and goes on to the ledger's entries only when both came out
 * right. The check of a whole directory walks the kinds in table order, stops at the first unsound
 * one and turns its status or first fault into one line of text. The structural check and the
 * reading of entries each ask the opener for a store of their own.
 */
#include "data/file_check.h"

#include "data/data_files.h"
#include "data/ledger.h"
#include "recman/sqlite_store.h"

namespace inv::data {
namespace {

template <class Record>
DataFileKind kind_of() {
  return {Layout<Record>::file_name, definition_of<Record>()};
}

// What is wrong with the entries of a ledger whose file is sound.
std::vector<std::string> ledger_faults(const StoreOpener& open_store) {
  recman::RecordManager manager(open_store());
  DataFiles data(manager);
  if (const recman::Status status = data.open(data.ledger); status != recman::kOk) {
    return {"cannot be opened (status " + std::to_string(recman::number(status)) + ")"};
  }
  std::vector<std::string> faults = check_ledger(data, data.ledger);
  data.close(data.ledger);
  data.stop();
  return faults;
}

}  // namespace

bool fits_kind(const recman::FileDefinition& found, const recman::FileDefinition& wanted) {
  // A found text_length of 0 passes whatever is wanted; otherwise offset and length must both
  // match.
  const bool text_fits =
      found.text_length == 0 || (found.text_offset == wanted.text_offset && found.text_length == wanted.text_length);
  return found.record_length == wanted.record_length && found.key_offset == wanted.key_offset &&
         found.key_length == wanted.key_length && found.duplicates == wanted.duplicates && text_fits;
}

const std::vector<DataFileKind>& data_file_kinds() {
  static const std::vector<DataFileKind> kinds = {kind_of<ItemRecord>(), kind_of<SaleRecord>(),
                                                  kind_of<PurchaseRecord>(), kind_of<SupplierRecord>(),
                                                  kind_of<LedgerRecord>()};
  return kinds;
}

CheckedFile check_data_file(const StoreOpener& open_store, const DataFileKind& kind,
                            const recman::CheckProgress& progress) {
  CheckedFile checked;
  // The store is a temporary, destroyed at the end of this statement, so it is gone before
  // ledger_faults asks for another.
  checked.report = open_store()->check(kind.name, progress);
  checked.right_definition =
      checked.report.status == recman::kOk && fits_kind(checked.report.definition, kind.definition);
  // Entries are read at fixed offsets, which means nothing unless the file is intact and has the
  // ledger's record length.
  if (checked.right_definition && checked.report.faults.empty() && kind.name == Layout<LedgerRecord>::file_name) {
    checked.entry_faults = ledger_faults(open_store);
  }
  return checked;
}

bool data_files_sound(platform::FileSystem& files, std::string& fault) {
  const StoreOpener open_store = [&] { return recman::make_sqlite_store(files); };
  for (const DataFileKind& kind : data_file_kinds()) {
    const CheckedFile checked = check_data_file(open_store, kind);
    if (checked.sound()) continue;
    // With status kOk and the right definition, an unsound file has a fault in one of these two
    // lists, so front() below is never called on an empty one. In the other cases both may be
    // empty, which is why they are tested first.
    const auto& faults = !checked.report.faults.empty() ? checked.report.faults : checked.entry_faults;
    const recman::Status status = checked.report.status;
    fault = kind.name + ": " +
            (status == recman::kFileNotFound   ? "missing"
             : status == recman::kNotADataFile ? "not a data file"
             : status != recman::kOk           ? "cannot be read"
             : !checked.right_definition       ? "not a data file of its kind"
                                               : faults.front());
    return false;
  }
  return true;
}

}  // namespace inv::data
