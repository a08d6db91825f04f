// A thorough check of one closed data file, for the data-file utility: the
// store's own integrity, the definition, and every record's length and key.
// It reads every page, so it is far slower than opening the file.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "recman/record_manager.h"

namespace inv::recman {

struct FileReport {
  // kOk when the file is one of ours and could be read through; otherwise
  // kFileNotFound, kNotADataFile or kIoError, with what could be learnt in
  // faults.
  Status status = kOk;
  FileDefinition definition;
  std::int64_t records = 0;
  std::vector<std::string> faults;  // none when the file is sound
};

// Told how far a check has come: first the store's own check, which gives
// no count (done and total are -1), then the records gone through out of
// all of them, then the text index (no count either) when the file has one.
using CheckProgress = std::function<void(std::string_view stage, std::int64_t done, std::int64_t total)>;

// The faults of a file's records, told one record at a time, in the order
// of their sequence numbers, into a report that holds the definition.
class RecordCheck {
 public:
  explicit RecordCheck(FileReport& report) : report_(report) {}
  // Counts the record. A key or record the store holds as something other
  // than bytes is a fault of its own.
  void record(std::int64_t seq, std::span<const std::uint8_t> key, std::span<const std::uint8_t> data,
              bool key_is_bytes = true, bool data_is_bytes = true);
  // The text the store's index holds for a record, against the record's
  // own; records of the wrong length are left to record().
  void indexed(std::int64_t seq, std::span<const std::uint8_t> data, std::string_view text);
  // The last sequence number the store has handed out.
  void issued(std::int64_t seq);
  void fault(std::string fault);
  // Says how many faults were left out.
  void finish();

 private:
  FileReport& report_;
  std::int64_t highest_seq_ = 0;
  std::size_t dropped_ = 0;
};

// A data file of the SQLite store, at its path.
FileReport check_data_file(const std::string& path, const CheckProgress& progress = {});

}  // namespace inv::recman
