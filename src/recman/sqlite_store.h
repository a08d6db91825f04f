// The store of data files in the working directory: one SQLite database per
// data file, in the format of data_file_format.h. All open files share one
// connection, each ATTACHed under a name of its own, so that a transaction
// spans them all and commits as a set.
#pragma once

#include <memory>

#include "platform/files.h"
#include "recman/store.h"

namespace inv::recman {

// Bare file names are resolved through files.path().
std::unique_ptr<Store> make_sqlite_store(platform::FileSystem& files);

}  // namespace inv::recman
