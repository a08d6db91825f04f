/*
 * Sets up SQLite connections and statements, moves bytes between them and the caller, and turns
 * SQLite's refusals into the program's failure codes. Opening and preparing report through a
 * result argument and return null on failure, while the wrappers release whatever handle SQLite
 * had made. A blocked call comes back to the busy handler installed at opening, which sleeps for
 * growing pauses until its budget is spent. After a failed write, both the code and the wording of
 * the failure take the system's error number from the connection first and from the schema's file
 * second.
 */
#include "recman/sqlite_support.h"

#include <cstring>
#include <iterator>

#include "platform/failure.h"
#include "platform/file_ops.h"
#include "recman/store.h"

namespace inv::recman {
namespace {

// SQLite passes how often it has already called for the same lock, so tries starts at 0. Returning
// 0 gives up and the blocked call fails as busy; 1 makes SQLite try the lock again.
int on_busy(void*, int tries) {
  const int pause = busy_pause(tries);
  if (pause < 0) return 0;
  sqlite3_sleep(pause);
  return 1;
}

}  // namespace

int busy_pause(int tries) {
  constexpr int kFirstPauses[] = {1, 2, 4, 8};
  constexpr int kFirst = static_cast<int>(std::size(kFirstPauses));
  if (tries < kFirst) return kFirstPauses[tries];
  // 15 is the sum of the first pauses, 1 + 2 + 4 + 8, and must change with them. At tries 6 the
  // pauses so far come to 15 + 2 * 10 = 35. Only the pauses asked for are counted, not the time
  // that really passed.
  const int waited = 15 + (tries - kFirst) * kLongestBusyPause;
  return waited >= kBusyWaitMilliseconds ? -1 : kLongestBusyPause;
}

Connection open_connection(const std::string& path, int flags, int& result) {
  sqlite3* raw = nullptr;
  result = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
  // Owned before the result is looked at, because SQLite usually hands back a handle even when
  // opening fails, and that one must be closed too.
  Connection db(raw);
  if (result != SQLITE_OK) return nullptr;
  sqlite3_busy_handler(raw, on_busy, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  return db;
}

Statement prepare(sqlite3* db, std::string_view sql, int& result) {
  sqlite3_stmt* raw = nullptr;
  // The length is passed along, so sql need not end in a null character.
  result = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
  Statement statement(raw);
  if (result != SQLITE_OK) return nullptr;
  return statement;
}

int execute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

void Running::bind(int index, std::span<const std::uint8_t> bytes) {
  // A null pointer would bind NULL rather than an empty BLOB.
  if (bytes.empty()) {
    sqlite3_bind_zeroblob(statement_, index, 0);
  } else {
    sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
  }
}

std::span<const std::uint8_t> Running::blob(int column) const {
  // The bytes are fetched before their size, since fetching may convert the value and change its
  // length. NULL and an empty BLOB both give an empty span. The span holds only until the
  // statement is stepped or reset.
  const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
  if (bytes == nullptr) return {};
  return {bytes, size};
}

std::span<const std::uint8_t> Running::blob_only(int column) const {
  sqlite3_value* value = sqlite3_column_value(statement_, column);
  // Checked before the bytes are fetched, so that a number or text is never converted and passed
  // off as a BLOB.
  if (sqlite3_value_type(value) != SQLITE_BLOB) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_value_blob(value));
  if (bytes == nullptr) return {};
  return {bytes, static_cast<std::size_t>(sqlite3_value_bytes(value))};
}

std::string_view Running::text(int column) const {
  const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  if (chars == nullptr) return {};
  return {chars, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

platform::FailureCode failure_code_of(sqlite3* db, int result, const std::string& path, const std::string& schema) {
  int system_error = db != nullptr ? sqlite3_system_errno(db) : 0;
  // A statement that failed in autocommit mode is rolled back before it
  // returns, which can clear the connection's record of the error; the
  // file keeps its own.
  if (system_error == 0 && db != nullptr) system_error = last_system_error(db, schema);
  // The low byte is the primary code; the extended codes of one kind share it.
  switch (result & 0xff) {
    case SQLITE_FULL: return platform::kDiskFull;
    case SQLITE_READONLY: {
      // SQLite opens a file it may not write read-only and says so only when
      // a write comes; the file system tells why.
      const bool journal_directory = result == SQLITE_READONLY_DIRECTORY;
      const auto slash = path.rfind('/');
      // A journal that cannot be created is a matter of the directory, so that is checked instead:
      // "data/x" gives "data/", and a bare "x" gives ".".
      const std::string checked = !journal_directory           ? path
                                  : slash == std::string::npos ? "."
                                                               : path.substr(0, slash + 1);
      const platform::FailureCode denied = platform::write_access(checked);
      return denied != platform::kNone ? denied : platform::kWriteProtected;
    }
    case SQLITE_PERM:
    case SQLITE_AUTH: return platform::kAccessDenied;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
      return system_error != 0 ? platform::failure_code_for_errno(system_error) : platform::kIoError;
    default: return platform::kIoError;
  }
}

int last_system_error(sqlite3* db, const std::string& schema) {
  int error = 0;
  if (sqlite3_file_control(db, schema.c_str(), SQLITE_FCNTL_LAST_ERRNO, &error) != SQLITE_OK) return 0;
  return error;
}

std::string refusal_reason(sqlite3* db, const std::string& schema) {
  // Copied at once, as later SQLite calls may overwrite the message.
  std::string reason = sqlite3_errmsg(db);
  int system_error = sqlite3_system_errno(db);
  if (system_error == 0) system_error = last_system_error(db, schema);
  if (system_error != 0) reason += std::string(" (") + std::strerror(system_error) + ")";
  return reason;
}

std::string quoted(std::string_view identifier) {
  std::string result = "\"";
  for (char c : identifier) {
    // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier
    // early.
    if (c == '"') result += '"';
    result += c;
  }
  result += '"';
  return result;
}

}  // namespace inv::recman
