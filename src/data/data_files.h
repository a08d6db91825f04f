// The data files as the program holds them (the four of the business and
// the stock ledger): for each a record buffer, a decoded working record, a
// key buffer and a position block, and the calls to the record manager made
// with them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/records.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "recman/record_manager.h"
#include "recman/store.h"

namespace inv::data {

// A data file's buffers, owned by the program for the whole run.
struct DataFile {
  DataFile(const char* name, std::size_t record_length, std::size_t key_length, TextField indexed_text = kNoText);

  std::string name;
  std::size_t record_length;
  TextField indexed_text;                                         // kept in a text index by the record manager
  std::vector<std::uint8_t> buffer;                               // the record last read, or to write
  std::vector<std::uint8_t> key;                                  // key buffer, blank-filled
  std::array<std::uint8_t, recman::kPositionBlockSize> position;  // the record manager's
  std::uint16_t data_length = 0;
};

template <class Record>
struct RecordFile : DataFile {
  RecordFile()
      : DataFile(Layout<Record>::file_name, Layout<Record>::length, Layout<Record>::key_length,
                 Layout<Record>::indexed_text) {}

  Record working{};
  // Decodes the record buffer into the working record.
  void decode() { data::decode_into<Record>(buffer, working); }
  // The record buffer decoded, without touching the working record.
  Record record() const { return data::decode<Record>(buffer); }
  // Stores one field of the working record into the buffer.
  template <class Member>
  void store(Member Record::*member) {
    data::store(std::span<std::uint8_t>(buffer), working, member);
  }
  // Stores every named field of the working record into the buffer.
  void store_all() { data::store_all(std::span<std::uint8_t>(buffer), working); }
  // The buffer as a new record starts, before its fields are stored: its
  // reserved bytes as the layout says, so that none of the record read
  // before stays in them.
  void clear_for_new_record() {
    std::fill(buffer.begin(), buffer.end(), ' ');
    std::fill(buffer.begin() + Layout<Record>::reserved_number, buffer.end(), 0);
  }
};

class DataFiles {
 public:
  explicit DataFiles(recman::RecordManager& manager) : manager_(manager) {}

  RecordFile<ItemRecord> items;
  RecordFile<SaleRecord> sales;
  RecordFile<PurchaseRecord> purchases;
  RecordFile<SupplierRecord> suppliers;
  RecordFile<LedgerRecord> ledger;

  // One record manager call with the file's buffers; returns the status.
  recman::Status call(int operation, DataFile& file);
  // Stores a key text into the file's key buffer (left-aligned, blank-filled, cut).
  static void set_key(DataFile& file, std::string_view key);

  // Opens the file; one that keeps a text index gets it now when it was made
  // before text indexes existed, telling `progress` of every record indexed.
  recman::Status open(DataFile& file, const recman::IndexProgress& progress = {});
  // Makes the file, empty, where the record manager keeps its files.
  recman::Status create(const DataFile& file, const recman::FileDefinition& definition) {
    return manager_.create(file.name, definition);
  }
  // The file's definition, without opening it.
  recman::Status read_definition(const DataFile& file, recman::FileDefinition& definition) {
    return manager_.read_definition(file.name, definition);
  }
  recman::Status close(DataFile& file) { return call(recman::kClose, file); }
  recman::Status insert(DataFile& file) { return call(recman::kInsert, file); }
  recman::Status update(DataFile& file) { return call(recman::kUpdate, file); }
  recman::Status remove(DataFile& file) { return call(recman::kDelete, file); }
  recman::Status get_first(DataFile& file) { return call(recman::kGetFirst, file); }
  recman::Status get_next(DataFile& file) { return call(recman::kGetNext, file); }
  recman::Status get_equal(DataFile& file, std::string_view key);
  recman::Status get_greater_or_equal(DataFile& file, std::string_view key);
  recman::Status get_less_or_equal(DataFile& file, std::string_view key);
  // Reads the record the position block stands on again, by its identity
  // (not its key): kKeyNotFound when it has been deleted since.
  recman::Status get_current(DataFile& file) { return call(recman::kGetCurrent, file); }
  // How many records the file holds, and how many of them have keys from
  // `low` to `high`, both as they stand (so a key that `high` only begins
  // sorts after it): the totals that long work counts towards. 0 when the
  // record manager cannot say.
  std::int64_t count(DataFile& file);
  std::int64_t count(DataFile& file, std::string_view low, std::string_view high);
  // Hands the pages the file no longer uses back to the file system, once
  // they are most of it; after a posting has emptied it.
  recman::Status give_back_free_pages(DataFile& file) { return manager_.give_back_free_pages(file.position); }
  // True while another station waits for the files: long work then ends
  // its transaction, and calls let_others_in() before its next one.
  bool others_waiting() { return manager_.others_waiting(); }
  void let_others_in() { manager_.let_others_in(); }
  // Long work that changes pages all over the files holds them in memory
  // while it runs (see recman::RecordManager::hold_changed_pages).
  void hold_changed_pages(bool hold) { manager_.hold_changed_pages(hold); }
  // Appends the bytes of the records `search` asks for (recman::Search) to
  // `records`, leaving the file's buffers and position as they are.
  recman::Status search(DataFile& file, const recman::Search& search, std::vector<std::uint8_t>& records);
  // Transactions span every open file.
  recman::Status begin_transaction() { return transaction(recman::kBeginTransaction); }
  recman::Status end_transaction() { return transaction(recman::kEndTransaction); }
  recman::Status abort_transaction() { return transaction(recman::kAbortTransaction); }
  // Copies every open file into a folder, all as they stood at one moment
  // (see recman::RecordManager::back_up).
  recman::Status back_up(const std::string& folder) { return manager_.back_up(folder); }
  // The settings lines, where the record manager keeps them with the data
  // files (see recman::Store::keeps_settings).
  bool keeps_settings() const { return manager_.keeps_settings(); }
  recman::Status read_setting(const std::string& name, std::optional<std::string>& text) {
    return manager_.read_setting(name, text);
  }
  recman::Status change_setting(const std::string& name, const std::function<std::optional<std::string>()>& change) {
    return manager_.change_setting(name, change);
  }
  recman::Status stop();

  // Runs body inside one write transaction and commits it; body returns kOk,
  // or another status to write nothing. Returns body's status, or
  // kFileLocked when another station held the files past the wait (nothing
  // is written then either). A failure, thrown or a status of the begin or
  // the commit, undoes the transaction and is thrown.
  recman::Status write_transaction(const std::function<recman::Status()>& body);

  // The failure behind the status of the call just made (its code, and the
  // file with the reason), for the general error handling.
  platform::Failure failure(recman::Status status) const;
  [[noreturn]] void fail(recman::Status status) const { throw failure(status); }
  // Throws the failure behind a status that is not kOk.
  void check(recman::Status status) const {
    if (status != recman::kOk) fail(status);
  }
  // The status of a Get: true when it found a record, false when there is
  // none (end of file, key not found); any other status (a damaged page, a
  // lock held past the wait) is thrown as its failure, so that a read that
  // failed is never taken for the end of the file.
  bool found(recman::Status status) const {
    if (status == recman::kOk) return true;
    if (status == recman::kEndOfFile || status == recman::kKeyNotFound) return false;
    fail(status);
  }

 private:
  recman::Status transaction(int operation);
  recman::RecordManager& manager_;
  std::string other_shape_;  // the file the last Open refused for its record length
};

// The key definition a data file of this record type is made with.
template <class Record>
recman::FileDefinition definition_of() {
  return {static_cast<int>(Layout<Record>::length),
          0,
          static_cast<int>(Layout<Record>::key_length),
          Layout<Record>::duplicates,
          static_cast<int>(Layout<Record>::indexed_text.offset),
          static_cast<int>(Layout<Record>::indexed_text.width)};
}

// True when the file is one that keeps a text index but was made before
// text indexes existed: opening it builds the index, which takes seconds
// for a large file.
bool lacks_text_index(DataFiles& data, const DataFile& file);

struct CreatedFile {
  std::string name;
  recman::Status status;  // of recman::Store::create: kOk, or kFileExists when it was there already
};
// Makes the five empty data files in a store; an existing file is left as
// it is.
std::vector<CreatedFile> create_data_files(recman::Store& store);
// The same in the directory where `files` keeps its files.
std::vector<CreatedFile> create_data_files(platform::FileSystem& files);

// Opens the ledger, making it empty first when it is missing: a directory
// made before the ledger existed gets one the first time it is opened. The
// only data file the program makes itself. Returns the status of the Open.
recman::Status open_ledger(DataFiles& data);

// Makes the ledger of a directory that holds an item master but no ledger,
// for the utility's commands that read a directory's files without opening
// them. Returns kOk when it made one, kFileExists when there was one, and
// kFileNotFound when the directory has no item master.
recman::Status make_missing_ledger(recman::Store& store);

}  // namespace inv::data
