/*
 * Turns two environment variables into an optional server location, whose presence alone decides
 * between the PostgreSQL store and the SQLite one.
 */
#include "recman/stores.h"

#include "platform/environment.h"
#include "recman/sqlite_store.h"

namespace inv::recman {

std::optional<ServerLocation> server_from_environment() {
  const auto database = platform::environment_variable("INVENTORY_DATABASE");
  if (!database || database->empty()) return std::nullopt;
  ServerLocation server{.connection = *database};
  // An empty schema counts as unset, so the default in ServerLocation stays in place.
  if (const auto schema = platform::environment_variable("INVENTORY_SCHEMA"); schema && !schema->empty()) {
    server.schema = *schema;
  }
  return server;
}

std::unique_ptr<Store> make_store(const std::optional<ServerLocation>& server, platform::FileSystem& files) {
  if (server) return make_postgres_store(*server);
  return make_sqlite_store(files);
}

}  // namespace inv::recman
