// Small owning wrappers over SQLite handles and the translation of SQLite's
// write errors into failure codes. Private to the record manager.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/failure.h"
#include "recman/record_manager.h"
#include "recman/store.h"

namespace inv::recman {

struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

struct CloseConnection {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

// How long a call waits for another process's lock before it gives up,
// unless its watcher gives up first.
inline constexpr int kBusyWaitMilliseconds = static_cast<int>(kDefaultLockWait.count());
// The longest pause between two looks at another process's lock while
// waiting for it.
inline constexpr int kLongestBusyPause = 10;

// How long to pause, in milliseconds, before looking at another process's
// lock again after `tries` looks: briefly at first, as locks are mostly held
// for milliseconds, then kLongestBusyPause; -1 once kBusyWaitMilliseconds
// have gone by in pauses.
int busy_pause(int tries);

// Opens a connection for the data files: single-threaded, extended result
// codes, waiting for other processes' locks, and a schema that cannot run
// code of its own (no triggers, no views, nothing untrusted), since any file
// handed to Open may come from anywhere.
Connection open_connection(const std::string& path, int flags, int& result);

// Prepares a statement kept for as long as its file is open.
Statement prepare(sqlite3* db, std::string_view sql, int& result);

// A statement prepared when it is first run. Preparing costs more than
// opening a file, and a run uses few of each file's statements.
class LazyStatement {
 public:
  void define(sqlite3* db, std::string sql) {
    db_ = db;
    sql_ = std::move(sql);
  }
  // Null when it cannot be prepared; SQLite then refuses to step it.
  sqlite3_stmt* get() const {
    if (!statement_ && db_ != nullptr) {
      int result = SQLITE_OK;
      statement_ = prepare(db_, sql_, result);
    }
    return statement_.get();
  }

 private:
  sqlite3* db_ = nullptr;
  std::string sql_;
  mutable Statement statement_;
};

// Runs SQL that returns no rows; returns SQLite's result code.
int execute(sqlite3* db, const char* sql);

// A statement in use. Resetting it when the scope ends ends the implicit
// read transaction, so no lock outlives the call that took it.
class Running {
 public:
  explicit Running(sqlite3_stmt* statement) : statement_(statement) {}
  ~Running() { sqlite3_reset(statement_); }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  // Binds bytes without copying them; they must outlive the scope.
  void bind(int index, std::span<const std::uint8_t> bytes);
  void bind(int index, std::int64_t value) { sqlite3_bind_int64(statement_, index, value); }
  int step() { return sqlite3_step(statement_); }
  std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
  std::span<const std::uint8_t> blob(int column) const;
  // The column's bytes when it holds a BLOB, else none: one look at the
  // value where type() and blob() take three, for rows read by the
  // thousand. The connection serves one thread, so the value needs no lock.
  std::span<const std::uint8_t> blob_only(int column) const;
  std::string_view text(int column) const;
  int type(int column) const { return sqlite3_column_type(statement_, column); }

 private:
  sqlite3_stmt* statement_;
};

// The failure code for a write that SQLite refused for a reason of the disk
// or the file: a full disk, an I/O error, a file that may not be written.
// path and schema name the file written.
platform::FailureCode failure_code_of(sqlite3* db, int result, const std::string& path, const std::string& schema);

// The system's error number of the last operation on the schema's file that
// failed, 0 when none did.
int last_system_error(sqlite3* db, const std::string& schema);

// Why SQLite refused the last call on the schema's file, for a failure's
// detail: its own words, and the system's where it has some ("disk I/O
// error (Operation not permitted)").
std::string refusal_reason(sqlite3* db, const std::string& schema);

// An SQL identifier in double quotes.
std::string quoted(std::string_view identifier);

}  // namespace inv::recman
