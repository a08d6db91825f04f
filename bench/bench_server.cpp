/*
 * Gets a benchmark onto a PostgreSQL server with its durability settings checked, then runs SQL
 * there through libpq. run_beside_own_server has to come first: without a server it replaces the
 * process with the server script, and the second pass finds both environment variables set and
 * goes on to the checks. Each Database opens a connection of its own from INVENTORY_TEST_DATABASE,
 * and a query result handed to checked is either owned or ends the process. Schemas are compared
 * inside the server, so only one value travels back.
 */
#include "bench_server.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bench_support.h"

namespace inv::bench {
namespace {

// Identifiers cannot be passed as query parameters, so they are joined into the SQL in double
// quotes, with inner quotes doubled. libpq allocates the text, hence the copy before PQfreemem.
std::string quoted(PGconn* connection, const std::string& identifier) {
  char* escaped = PQescapeIdentifier(connection, identifier.c_str(), identifier.size());
  if (escaped == nullptr) die(std::string("cannot quote ") + identifier + ": " + PQerrorMessage(connection));
  std::string text = escaped;
  PQfreemem(escaped);
  return text;
}

// Exactly one row is required; an SQL null would read as an empty string.
std::string first_value(Database& database, const std::string& sql) {
  const PgResult result = database.execute(sql);
  if (PQntuples(result.get()) != 1) die(sql + ": no row");
  return PQgetvalue(result.get(), 0, 0);
}

}  // namespace

void run_beside_own_server(int argc, char** argv) {
  if (::getenv("INVENTORY_TEST_SERVER") == nullptr || ::getenv("INVENTORY_TEST_DATABASE") == nullptr) {
    const std::string script = INVENTORY_SOURCE_DIR "/scripts/with-test-server";
    const std::string program = self();
    // The words point into script, program and argv, which must stay alive until execv; execv
    // needs the closing null pointer.
    std::vector<char*> words{const_cast<char*>(script.c_str()), const_cast<char*>(program.c_str())};
    for (int i = 1; i < argc; ++i) words.push_back(argv[i]);
    words.push_back(nullptr);
    // The test server syncs nothing, as nothing on it outlives the tests;
    // a business's server syncs every commit, and so does this one.
    ::setenv("INVENTORY_TEST_SERVER_SYNC", "on", 1);
    ::execv(words[0], words.data());
    // Reached only when execv fails, since success never returns.
    die("cannot run " + script + ": " + std::strerror(errno));
  }
  Database database;
  // A server that was already running may have been started with other settings, so they are read
  // from it. Any value but "on" is refused, also synchronous_commit's "local".
  for (const char* setting : {"fsync", "full_page_writes", "synchronous_commit"}) {
    if (first_value(database, std::string("SHOW ") + setting) != "on") {
      die(std::string("the server runs with ") + setting + " off: start the benchmark by itself");
    }
  }
}

std::string server_connection() {
  const char* connection = ::getenv("INVENTORY_TEST_DATABASE");
  if (connection == nullptr) die("no server: INVENTORY_TEST_DATABASE is not set");
  return connection;
}

Database::Database() {
  connection_ = PQconnectdb(server_connection().c_str());
  if (PQstatus(connection_) != CONNECTION_OK)
    die(std::string("cannot reach the server: ") + PQerrorMessage(connection_));
  PQclear(PQexec(connection_, "SET client_min_messages = warning"));
}

Database::~Database() { PQfinish(connection_); }

PgResult Database::execute(const std::string& sql) { return checked(PQexec(connection_, sql.c_str()), sql); }

PgResult Database::checked(PGresult* result, const std::string& what) {
  // Owned before the status is looked at, so that it is freed on return. A null result has the
  // status PGRES_FATAL_ERROR and dies here too.
  PgResult owned(result);
  const ExecStatusType status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_PIPELINE_SYNC) {
    die(what + ": " + PQerrorMessage(connection_));
  }
  return owned;
}

// The file name goes in as $1, but the schema has to be quoted into the text. An id of 7 gives the
// table records_7, quoted and prefixed with the quoted schema.
std::string Database::table_of(const std::string& schema, const std::string& file) {
  const std::string quoted_schema = quoted(connection_, schema);
  const char* name = file.c_str();
  const PgResult result =
      checked(PQexecParams(connection_, ("SELECT id FROM " + quoted_schema + ".files WHERE name = $1").c_str(), 1,
                           nullptr, &name, nullptr, nullptr, 0),
              "the table of " + file);
  if (PQntuples(result.get()) != 1) die(schema + " has no " + file);
  return quoted_schema + "." + quoted(connection_, std::string("records_") + PQgetvalue(result.get(), 0, 0));
}

// Rows are paired by position, not by seq, whose values may differ between the schemas. The full
// join keeps surplus rows: with 3 rows against 2, row 3 has a null b.key, which IS DISTINCT FROM
// counts as a difference where <> would give null.
bool Database::same_rows(const std::string& schema, const std::string& other_schema, const std::string& file) {
  const auto numbered = [](const std::string& table) {
    return "(SELECT row_number() OVER (ORDER BY key, seq) AS n, key, data FROM " + table + ")";
  };
  return first_value(*this, "SELECT NOT EXISTS (SELECT FROM " + numbered(table_of(schema, file)) + " a FULL JOIN " +
                                numbered(table_of(other_schema, file)) +
                                " b USING (n) WHERE a.key IS DISTINCT FROM b.key OR a.data IS DISTINCT FROM b.data)") ==
         "t";
}

void Database::drop_schema(const std::string& schema) {
  execute("DROP SCHEMA IF EXISTS " + quoted(connection_, schema) + " CASCADE");
}

// The connection and the schema reach the child through the environment it inherits. They are
// unset afterwards so that later children do not get them.
void migrate(const std::string& directory, const std::string& schema) {
  ::setenv("INVENTORY_DATABASE", server_connection().c_str(), 1);
  ::setenv("INVENTORY_SCHEMA", schema.c_str(), 1);
  run_child({INVDATA_BINARY, "migrate", directory});
  ::unsetenv("INVENTORY_DATABASE");
  ::unsetenv("INVENTORY_SCHEMA");
}

}  // namespace inv::bench
