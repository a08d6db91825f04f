/*
 * Opens the record store for a directory, on whatever server the environment names.
 */
#include "data_store.h"

#include "recman/stores.h"

namespace inv::invdata {

std::unique_ptr<recman::Store> open_store(platform::FileSystem& directory) {
  return recman::make_store(recman::server_from_environment(), directory);
}

}  // namespace inv::invdata
