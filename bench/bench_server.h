// What the benchmarks on the database share: a throw-away PostgreSQL server
// of their own (the test command's, scripts/with-test-server), made as
// durable as a real one; a connection to it; a working directory's data
// files copied into a schema of their own with invdata migrate; and the
// comparison of two schemas' data files row by row.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

namespace inv::bench {

// Starts the benchmark again beside a throw-away server when it is not
// running beside one yet (it then never returns); beside one, turns the
// server's syncing on, as a server that keeps a business's data has it.
void run_beside_own_server(int argc, char** argv);
// The server's libpq connection string.
std::string server_connection();

struct ClearResult {
  void operator()(PGresult* result) const { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, ClearResult>;

// One connection to the server; every failure ends the benchmark, naming
// what failed and the server's reason.
class Database {
 public:
  Database();
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  PGconn* connection() const { return connection_; }
  // Runs SQL without parameters; text results.
  PgResult execute(const std::string& sql);
  // Dies unless the result is one of success.
  PgResult checked(PGresult* result, const std::string& what);
  // The quoted table that holds a data file's records in a schema.
  std::string table_of(const std::string& schema, const std::string& file);
  // True when a data file holds the same keys and records in the same
  // order in both schemas (equal keys in the order of their sequences).
  bool same_rows(const std::string& schema, const std::string& other_schema, const std::string& file);
  void drop_schema(const std::string& schema);

 private:
  PGconn* connection_ = nullptr;
};

// Copies the data files of a working directory into a new schema with
// invdata migrate.
void migrate(const std::string& directory, const std::string& schema);

}  // namespace inv::bench
