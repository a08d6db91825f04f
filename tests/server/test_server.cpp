/*
 * Gives tests a schema or database of their own on a PostgreSQL server named by environment
 * variables, or leaves them on plain files. SQL sent from here goes through run_sql, which opens
 * and closes a connection per call, so no session setting lasts and the search path is set again
 * where it matters. A TestStore on the database holds a TestSchema that another station's store
 * can share; the last holder to go drops the schema. An environment registered before the tests
 * run decides whether they can use the server.
 */
#include "server/test_server.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "recman/stores.h"

namespace inv::test {
namespace {

std::string test_database() {
  const char* database = std::getenv("INVENTORY_TEST_DATABASE");
  return database != nullptr ? database : "";
}

// Runs SQL on a connection of its own; the result's first value, or throws.
std::string run_sql(const std::string& sql, const std::string& database = test_database()) {
  PGconn* connection = PQconnectdb(database.c_str());
  const auto finish = [&] { PQfinish(connection); };
  if (PQstatus(connection) != CONNECTION_OK) {
    const std::string reason = PQerrorMessage(connection);
    finish();
    throw std::runtime_error("test server: " + reason);
  }
  // Without this, libpq writes notices, such as those of DROP SCHEMA with CASCADE, to the tests'
  // stderr.
  PQsetNoticeProcessor(
      connection, [](void*, const char*) {}, nullptr);
  // For several statements in one string PQexec returns the last one's result, so the SET that
  // query() puts in front does not hide the value.
  PGresult* result = PQexec(connection, sql.c_str());
  const ExecStatusType status = PQresultStatus(result);
  std::string value;
  const bool good = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  if (good && PQntuples(result) > 0 && PQnfields(result) > 0) value = PQgetvalue(result, 0, 0);
  const std::string reason = good ? "" : PQresultErrorMessage(result);
  PQclear(result);
  finish();
  if (!good) throw std::runtime_error("test server: " + reason + " in: " + sql);
  return value;
}

// Skips every test of a run on the database when there is no server, and
// fails them all when the server named cannot be reached.
class ServerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!tests_run_on_database()) return;
    if (test_database().empty()) {
      GTEST_SKIP() << "no test server: run the tests on the database through scripts/with-test-server";
    }
    ASSERT_NO_THROW(run_sql("SELECT 1"));
  }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

}  // namespace

bool tests_run_on_database() {
  const char* store = std::getenv("INVENTORY_TEST_STORE");
  return store != nullptr && std::string(store) == "postgresql";
}

TestSchema::TestSchema() {
  static std::atomic<int> made{0};
  std::random_device random;
  location_.connection = test_database();
  // The process id keeps programs running side by side apart, the counter the schemas of one
  // program, and the random part names left by an earlier process with the same id:
  // test_4711_2_90210. Only the name is made here, not the schema.
  location_.schema =
      "test_" + std::to_string(::getpid()) + "_" + std::to_string(++made) + "_" + std::to_string(random() % 1'000'000);
}

TestSchema::~TestSchema() {
  try {
    run_sql("DROP SCHEMA IF EXISTS \"" + location_.schema + "\" CASCADE");
  } catch (const std::exception&) {
    // A server that went away took the schema with it.
  }
}

void TestSchema::execute(const std::string& sql) const {
  run_sql("SET search_path = \"" + location_.schema + "\"; " + sql);
}

std::string TestSchema::query(const std::string& sql) const {
  return run_sql("SET search_path = \"" + location_.schema + "\"; " + sql);
}

// The temporary TestSchema only lends its unique name and is gone before the body runs.
TestDatabase::TestDatabase() : name_(TestSchema().location().schema) {
  // Sent without a SET in front: PostgreSQL runs a string of several statements as one
  // transaction, and CREATE DATABASE refuses to run inside one.
  run_sql("CREATE DATABASE \"" + name_ + "\"");
  // The later of two dbname entries is the one libpq takes.
  location_.connection = test_database() + " dbname=" + name_;
  location_.schema = "inventory";
}

TestDatabase::~TestDatabase() {
  try {
    // Sent over the default connection, as a session cannot drop the database it is connected to;
    // FORCE ends sessions still open there.
    run_sql("DROP DATABASE IF EXISTS \"" + name_ + "\" WITH (FORCE)");
  } catch (const std::exception&) {
    // A server that went away took the database with it.
  }
}

std::string TestDatabase::query(const std::string& sql) const {
  return run_sql("SET search_path = \"" + location_.schema + "\"; " + sql, location_.connection);
}

TestStore::TestStore(platform::FileSystem& files, bool on_database) : files_(files) {
  (void)kEnvironment;
  if (on_database) schema_ = std::make_unique<TestSchema>();
}

TestStore::TestStore(platform::FileSystem& files, const TestStore& same_data)
    : files_(files), schema_(same_data.schema_) {}

std::optional<recman::ServerLocation> TestStore::server() const {
  if (!schema_) return std::nullopt;
  return schema_->location();
}

std::unique_ptr<recman::Store> TestStore::connect() const { return recman::make_store(server(), files_); }

std::string TestStore::command_prefix() const {
  // A variable of the caller's own shell must not send the files' runs to
  // a database.
  if (!schema_) return "env -u INVENTORY_DATABASE -u INVENTORY_SCHEMA ";
  const auto quote = [](const std::string& text) {
    std::string quoted = "'";
    // A quote inside the text closes the string, adds an escaped quote and opens it again: it's
    // becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  };
  return "INVENTORY_DATABASE=" + quote(schema_->location().connection) +
         " INVENTORY_SCHEMA=" + quote(schema_->location().schema) + " ";
}

std::vector<std::string> TestStore::environment() const {
  if (!schema_) return {};
  return {std::string("INVENTORY_DATABASE=") + schema_->location().connection,
          std::string("INVENTORY_SCHEMA=") + schema_->location().schema};
}

recman::Status TestStore::create(const std::string& name, const recman::FileDefinition& definition) const {
  return connect()->create(name, definition);
}

}  // namespace inv::test
