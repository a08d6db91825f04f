#include "recman/file_copy.h"

#include "platform/failure.h"
#include "platform/file_ops.h"
#include "recman/record_manager.h"
#include "recman/sqlite_support.h"
#include "recman/store.h"

namespace inv::recman {
namespace {

// How long one attempt waits for the shared locks of all the files. A
// writer that has locked some files and waits for the rest would wait for
// this reader too; so a reader that cannot have them all lets go and tries
// again, until the whole wait is spent.
constexpr int kAttemptMilliseconds = 100;
constexpr int kPauseMilliseconds = 20;

[[noreturn]] void fail(sqlite3* db, int result, const std::string& path) {
  throw platform::Failure(failure_code_of(db, result, path, "main"),
                          path + ": " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result)));
}

std::string schema_of(std::size_t i) { return i == 0 ? "main" : "c" + std::to_string(i); }

// Opens a connection to every file and takes a shared lock on each, in one
// read transaction. Attaching a file reads its schema, which takes its lock
// for a moment, so attaching is part of an attempt too. Returns kOk, or
// kTransactionError when a writer stands in the way past the whole wait.
Status hold_all(const std::vector<FileCopy>& files, Connection& db) {
  for (int waited = 0;; waited += kAttemptMilliseconds + kPauseMilliseconds) {
    int result = SQLITE_OK;
    db = open_connection(files.front().path, SQLITE_OPEN_READONLY, result);
    if (!db) return (result & 0xff) == SQLITE_CANTOPEN ? kFileNotFound : kIoError;
    sqlite3_busy_timeout(db.get(), kAttemptMilliseconds);
    for (std::size_t i = 1; result == SQLITE_OK && i < files.size(); ++i) {
      Statement attach = prepare(db.get(), "ATTACH DATABASE ?1 AS " + quoted(schema_of(i)), result);
      if (!attach) return kIoError;
      sqlite3_bind_text(attach.get(), 1, files[i].path.c_str(), -1, SQLITE_TRANSIENT);
      result = sqlite3_step(attach.get());
      if (result == SQLITE_DONE) result = SQLITE_OK;
    }
    if (result == SQLITE_OK) result = execute(db.get(), "BEGIN");
    for (std::size_t i = 0; result == SQLITE_OK && i < files.size(); ++i) {
      result = execute(db.get(), ("SELECT count(*) FROM " + quoted(schema_of(i)) + ".definition").c_str());
    }
    if (result == SQLITE_OK) return kOk;
    db.reset();
    if ((result & 0xff) != SQLITE_BUSY) return kIoError;
    if (waited >= kBusyWaitMilliseconds) return kTransactionError;
    sqlite3_sleep(kPauseMilliseconds);
  }
}

// Writes the attached file `schema` of db into a new file at `path`, which
// appears whole or not at all.
Status write_copy(sqlite3* db, const std::string& schema, const std::string& path) {
  const auto copy_into = [&](const std::string& building) {
    int result = SQLITE_OK;
    Connection copy = open_connection(building, SQLITE_OPEN_READWRITE, result);
    if (!copy) fail(nullptr, result, path);
    if ((result = execute(copy.get(), "PRAGMA synchronous=FULL")) != SQLITE_OK) fail(copy.get(), result, path);
    sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", db, schema.c_str());
    if (backup == nullptr) fail(copy.get(), sqlite3_errcode(copy.get()), path);
    result = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (result != SQLITE_DONE) fail(copy.get(), result, path);
    if (finished != SQLITE_OK) fail(copy.get(), finished, path);
    if ((result = sqlite3_close(copy.release())) != SQLITE_OK) fail(nullptr, result, path);
  };
  switch (platform::create_whole_file(path, copy_into, {"-journal"})) {
    case platform::Created::kCreated: return kOk;
    case platform::Created::kExists: return kFileExists;
    case platform::Created::kNoDirectory: return kFileNotFound;
  }
  return kIoError;
}

}  // namespace

Status copy_at_one_moment(const std::vector<FileCopy>& files) {
  if (files.empty()) return kOk;
  Connection db;
  if (const Status held = hold_all(files, db); held != kOk) return held;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (const Status written = write_copy(db.get(), schema_of(i), files[i].copy); written != kOk) return written;
  }
  execute(db.get(), "ROLLBACK");
  return kOk;
}

}  // namespace inv::recman
