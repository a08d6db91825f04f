// The test command's throw-away PostgreSQL server, as the tests see it.
//
// Test programs that run on both stores are registered twice with ctest:
// once as they are, on the files, and once with INVENTORY_TEST_STORE set to
// "postgresql", when their data files live in a schema of their own on the
// server that scripts/with-test-server starts and names in
// INVENTORY_TEST_DATABASE. Without that server those runs are skipped, each
// with one line that says so.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "recman/postgres_store.h"
#include "recman/store.h"

namespace inv::test {

// True in the runs on the database.
bool tests_run_on_database();

// A new schema on the test server with a name no other test uses, dropped
// with everything in it when the object goes.
class TestSchema {
 public:
  TestSchema();
  ~TestSchema();
  TestSchema(const TestSchema&) = delete;
  TestSchema& operator=(const TestSchema&) = delete;

  const recman::ServerLocation& location() const { return location_; }
  // Runs SQL on the server as the tests' own administrator, with the
  // schema first on the search path; throws when it fails.
  void execute(const std::string& sql) const;
  // The first column of the first row of a query, as text.
  std::string query(const std::string& sql) const;

 private:
  recman::ServerLocation location_;
};

// A database of its own on the test server, with the schema "inventory"
// in it once a store makes it, dropped with everything in it when the
// object goes: for a test that must not meet the transactions of other
// tests, which keep the records they can still see from being freed.
class TestDatabase {
 public:
  TestDatabase();
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  const recman::ServerLocation& location() const { return location_; }
  // As TestSchema::query.
  std::string query(const std::string& sql) const;

 private:
  std::string name_;
  recman::ServerLocation location_;
};

// Where a test keeps its data files: the directory given, and on the
// database a schema of its own as well.
class TestStore {
 public:
  explicit TestStore(platform::FileSystem& files, bool on_database = tests_run_on_database());
  // Another station's: the same data files (on the database, the same
  // schema) reached from its own directory.
  TestStore(platform::FileSystem& files, const TestStore& same_data);

  bool on_database() const { return schema_ != nullptr; }
  // The schema; only on the database.
  const TestSchema& schema() const { return *schema_; }
  // The server, or none on the files.
  std::optional<recman::ServerLocation> server() const;
  // A new store over the test's data files, as another station would have.
  std::unique_ptr<recman::Store> connect() const;
  // What a shell command needs before it for a station's program or invdata
  // to find the data files: the variables that name the database, or on
  // the files their absence.
  std::string command_prefix() const;
  // The same as NAME=VALUE entries for a process's environment, beside
  // the names to take out of it.
  std::vector<std::string> environment() const;
  static constexpr const char* kVariables[] = {"INVENTORY_DATABASE", "INVENTORY_SCHEMA"};
  // Makes a data file: a status.
  recman::Status create(const std::string& name, const recman::FileDefinition& definition) const;

 private:
  platform::FileSystem& files_;
  std::shared_ptr<TestSchema> schema_;
};

}  // namespace inv::test
