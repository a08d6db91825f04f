// The choice of store, made once at start-up.
#pragma once

#include <memory>
#include <optional>

#include "platform/files.h"
#include "recman/postgres_store.h"
#include "recman/store.h"

namespace inv::recman {

// The database named by INVENTORY_DATABASE (a libpq connection string) and
// INVENTORY_SCHEMA (default "inventory"); none when INVENTORY_DATABASE is
// not set or empty, and the data files are the working directory's.
std::optional<ServerLocation> server_from_environment();

// The database's store when a server is given, else the files'.
std::unique_ptr<Store> make_store(const std::optional<ServerLocation>& server, platform::FileSystem& files);

}  // namespace inv::recman
