// A thorough check of one closed data file, for the data-file utility: the
// store's own integrity, the definition, and every record's length and key.
// It reads every page, so it is far slower than opening the file.
#pragma once

#include <cstdint>
#include <functional>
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

FileReport check_data_file(const std::string& path, const CheckProgress& progress = {});

}  // namespace inv::recman
