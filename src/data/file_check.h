// The thorough check of a directory's data files: each file through and
// through as the record manager checks it, against the definition its name
// calls for, and the ledger's entries besides. The data-file utility's check
// prints it; a backup counts only when its copies pass it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "recman/check.h"
#include "recman/store.h"

namespace inv::data {

struct DataFileKind {
  std::string name;
  recman::FileDefinition definition;
};
// True when a file of this definition holds records of the kind that
// wants `wanted`. A file made before text indexes existed has none yet.
bool fits_kind(const recman::FileDefinition& found, const recman::FileDefinition& wanted);

// The five data files: the item master, sales, purchases, suppliers, ledger.
const std::vector<DataFileKind>& data_file_kinds();

struct CheckedFile {
  recman::FileReport report;              // of the file itself
  bool right_definition = false;          // the one its name calls for
  std::vector<std::string> entry_faults;  // of the ledger's entries, read when all else is sound
  bool sound() const {
    return report.status == recman::kOk && report.faults.empty() && right_definition && entry_faults.empty();
  }
};

// Opens a new store over the files to check, each time it is called.
using StoreOpener = std::function<std::unique_ptr<recman::Store>()>;

CheckedFile check_data_file(const StoreOpener& open_store, const DataFileKind& kind,
                            const recman::CheckProgress& progress = {});

// True when every one of the five files in the directory (a backup's) is
// sound; `fault` then stays empty, else it names the first file that is not.
bool data_files_sound(platform::FileSystem& files, std::string& fault);

}  // namespace inv::data
