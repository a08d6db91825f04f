// Where invdata finds the data files: in the directory it is given, or, when
// INVENTORY_DATABASE names a database, in that database (the schema of
// INVENTORY_SCHEMA), as the program's stations do.
#pragma once

#include <memory>

#include "platform/files.h"
#include "recman/store.h"

namespace inv::invdata {

// A store over the data files of `directory`, which must outlive it.
std::unique_ptr<recman::Store> open_store(platform::FileSystem& directory);

}  // namespace inv::invdata
