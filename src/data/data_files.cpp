/*
 * Turns operations on the data files into record manager calls, each made with the buffers and
 * position block of the file concerned. Results come back as statuses; failure() turns one into an
 * exception with a reason, and write_transaction() decides which are returned and which thrown. A
 * file has to be opened before its records are read, since the open checks the record length and
 * sees to the text index. The functions at the end create files and supply a missing ledger.
 */
#include "data/data_files.h"

#include <algorithm>

#include "data/file_check.h"
#include "recman/sqlite_store.h"

namespace inv::data {

// Both buffers get their full size here, and set_key relies on it: it writes within the key buffer
// and never resizes it.
DataFile::DataFile(const char* file_name, std::size_t length, std::size_t key_length, TextField indexed)
    : name(file_name), record_length(length), indexed_text(indexed), buffer(length, ' '), key(key_length, ' ') {
  position.fill(' ');
}

recman::Status DataFiles::call(int operation, DataFile& file) {
  return manager_.call(operation, file.position, file.buffer, file.data_length, file.key, 0);
}

// Blanking first keeps the tail of a longer earlier key out of the new one: in a key buffer of 6,
// "AB" after "WXYZ" gives "AB" and four blanks, not "ABYZ".
void DataFiles::set_key(DataFile& file, std::string_view key) {
  std::fill(file.key.begin(), file.key.end(), ' ');
  std::copy_n(key.begin(), std::min(key.size(), file.key.size()), file.key.begin());
}

recman::Status DataFiles::open(DataFile& file, const recman::IndexProgress& progress) {
  // Open takes the file name in the key buffer.
  std::vector<std::uint8_t> name(file.name.begin(), file.name.end());
  // The open reports the file's record length here, and the check below compares it with the
  // length the program expects.
  file.data_length = 0;
  // Forgets an earlier refusal, so that failure() does not blame that file for what goes wrong
  // with this one.
  other_shape_.clear();
  const recman::Status status = manager_.call(recman::kOpen, file.position, file.buffer, file.data_length, name, 0);
  if (status == recman::kOk && file.data_length != file.record_length) {
    // A data file of another shape is not ours.
    close(file);
    other_shape_ = file.name;
    return recman::kNotADataFile;
  }
  // A width of 0 marks a file that keeps no text index.
  if (status == recman::kOk && file.indexed_text.width > 0) {
    const recman::Status indexed = manager_.index_text(file.position, static_cast<int>(file.indexed_text.offset),
                                                       static_cast<int>(file.indexed_text.width), progress);
    // A file that may not be changed is searched without an index.
    if (indexed != recman::kOk && indexed != recman::kAccessDenied) {
      // The file is open by now, so it is closed before an error is returned; a caller never gets
      // an error with the file left open by this call.
      close(file);
      return indexed == recman::kInvalidOperation ? recman::kNotADataFile : indexed;
    }
  }
  return status;
}

recman::Status DataFiles::search(DataFile& file, const recman::Search& search, std::vector<std::uint8_t>& records) {
  return manager_.search(file.position, search, records);
}

recman::Status DataFiles::get_equal(DataFile& file, std::string_view key) {
  set_key(file, key);
  return call(recman::kGetEqual, file);
}

recman::Status DataFiles::get_greater_or_equal(DataFile& file, std::string_view key) {
  set_key(file, key);
  return call(recman::kGetGreaterOrEqual, file);
}

recman::Status DataFiles::get_less_or_equal(DataFile& file, std::string_view key) {
  set_key(file, key);
  return call(recman::kGetLessOrEqual, file);
}

std::int64_t DataFiles::count(DataFile& file) {
  std::int64_t records = 0;
  // An error also gives 0, so a caller cannot tell it from an empty file.
  return manager_.count(file.position, records) == recman::kOk ? records : 0;
}

std::int64_t DataFiles::count(DataFile& file, std::string_view low, std::string_view high) {
  // The limits go in at their own length, without the blank filling of set_key, and the file's key
  // buffer stays as it was.
  const std::vector<std::uint8_t> from(low.begin(), low.end());
  const std::vector<std::uint8_t> to(high.begin(), high.end());
  std::int64_t records = 0;
  return manager_.count(file.position, from, to, records) == recman::kOk ? records : 0;
}

recman::Status DataFiles::transaction(int operation) {
  // A transaction belongs to no single file, so the call gets a throwaway position block and empty
  // buffers.
  std::array<std::uint8_t, recman::kPositionBlockSize> position{};
  std::uint16_t length = 0;
  return manager_.call(operation, position, {}, length, {}, 0);
}

recman::Status DataFiles::stop() { return transaction(recman::kStop); }

recman::Status DataFiles::write_transaction(const std::function<recman::Status()>& body) {
  const recman::Status begun = begin_transaction();
  // A locked begin is returned before body has run, so the caller may simply try again; other
  // begin errors are thrown.
  if (begun == recman::kFileLocked) return begun;
  if (begun != recman::kOk) fail(begun);
  recman::Status status = recman::kOk;
  try {
    status = body();
  } catch (...) {
    // A write that failed has undone the transaction already; anything
    // else leaves it to undo here.
    abort_transaction();
    // Passes on the original exception; the status of the abort is ignored so that it cannot hide
    // the cause.
    throw;
  }
  if (status != recman::kOk) {
    abort_transaction();
    return status;
  }
  const recman::Status ended = end_transaction();
  // A commit that met a lock is returned like a locked begin, so callers handle both in one place.
  if (ended != recman::kOk && ended != recman::kFileLocked) fail(ended);
  return ended;
}

platform::Failure DataFiles::failure(recman::Status status) const {
  // The record manager opened this file without error and has no failure to give, so the text is
  // made here from the name open() kept.
  if (status == recman::kNotADataFile && !other_shape_.empty()) {
    return platform::Failure(platform::kBadFileFormat, other_shape_ + ": records of another length");
  }
  switch (status) {
    case recman::kIoError:
    case recman::kFileLocked:
    case recman::kFileNotFound:
    case recman::kNotADataFile: return manager_.last_failure();
    default:
      return platform::Failure(platform::kIoError, "record manager status " + std::to_string(recman::number(status)));
  }
}

bool lacks_text_index(DataFiles& data, const DataFile& file) {
  // Compares what the program wants with what the file has: a width in the layout but a text
  // length of 0 in the stored definition means the index is missing. A definition that cannot be
  // read gives false, which leaves the error to the open.
  if (file.indexed_text.width == 0) return false;
  recman::FileDefinition definition;
  return data.read_definition(file, definition) == recman::kOk && definition.text_length == 0;
}

std::vector<CreatedFile> create_data_files(recman::Store& store) {
  std::vector<CreatedFile> created;
  // An error on one file does not stop the rest; each status is kept beside its name for the
  // caller to examine.
  for (const DataFileKind& kind : data_file_kinds())
    created.push_back({kind.name, store.create(kind.name, kind.definition)});
  return created;
}

std::vector<CreatedFile> create_data_files(platform::FileSystem& files) {
  const auto store = recman::make_sqlite_store(files);
  return create_data_files(*store);
}

recman::Status open_ledger(DataFiles& data) {
  const recman::Status status = data.open(data.ledger);
  if (status != recman::kFileNotFound) return status;
  const recman::Status created = data.create(data.ledger, definition_of<LedgerRecord>());
  // Another station may have made it meanwhile.
  if (created != recman::kOk && created != recman::kFileExists) return status;
  return data.open(data.ledger);
}

recman::Status make_missing_ledger(recman::Store& store) {
  recman::FileDefinition items;
  // Looks for the item master first, so that no ledger is made in a directory without one.
  if (store.read_definition(Layout<ItemRecord>::file_name, items) == recman::kFileNotFound) {
    return recman::kFileNotFound;
  }
  return store.create(Layout<LedgerRecord>::file_name, definition_of<LedgerRecord>());
}

}  // namespace inv::data
