// Copies of data files as they stand at one moment, for backups. Private to
// the record manager's SQLite store.
#pragma once

#include <string>
#include <vector>

#include "recman/record_manager.h"

namespace inv::recman {

struct FileCopy {
  std::string path;  // a data file
  std::string copy;  // the new file to write it to
};

// Reads every file through a connection of its own, in one read transaction
// that holds all of them at once, and writes each into its copy with
// SQLite's online backup; a copy appears whole or not at all. A file another connection of this process is
// writing in a transaction it has not committed is copied as committed.
// Returns kOk, kFileExists when a copy is there already, kFileNotFound when
// its directory is missing, kTransactionError when a writer holds the files
// past the wait; a failure of the disk throws platform::Failure.
Status copy_at_one_moment(const std::vector<FileCopy>& files);

}  // namespace inv::recman
