// A thorough check of one closed data file, for the data-file utility: the
// store's own integrity, the definition, and every record's length and key.
// It reads every page, so it is far slower than opening the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recman/record_manager.h"

namespace inv::recman {

struct FileReport {
  // kOk when the file is one of ours and could be read through; otherwise
  // kFileNotFound, kNotADataFile or kIoError, with what could be learnt in
  // faults.
  int status = kOk;
  FileDefinition definition;
  std::int64_t records = 0;
  std::vector<std::string> faults;  // none when the file is sound
};

FileReport check_data_file(const std::string& path);

}  // namespace inv::recman
