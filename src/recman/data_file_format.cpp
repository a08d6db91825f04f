/*
 * Tells data files from any other file, reads their definition, and makes new ones. Recognition
 * has two steps: probe_data_file() judges the raw header bytes without a database connection, and
 * read_schema_definition() then compares the objects in the opened database with the same SQL
 * texts that creation uses. A change to one of those texts therefore makes existing files fail the
 * comparison. Creation runs the other way: create_data_file() has the tables, and the text index
 * where one is wanted, written in one transaction. Failures while reading are sorted into files of
 * another shape and files that could not be read.
 */
#include "recman/data_file_format.h"

#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/failure.h"
#include "platform/file_ops.h"
#include "recman/sqlite_support.h"

namespace inv::recman {
namespace {

// SQLite keeps these texts as written, so they are written in the form it
// normalises to, and a file's schema can be compared with them exactly.
constexpr std::string_view kDefinitionTable =
    "CREATE TABLE definition(record_length INTEGER NOT NULL, key_offset INTEGER NOT NULL, key_length INTEGER NOT "
    "NULL, duplicates INTEGER NOT NULL, format_version INTEGER NOT NULL) STRICT";
// AUTOINCREMENT is what brings SQLite's own sqlite_sequence table into the file, so the expected
// objects must list that as well.
constexpr std::string_view kRecordsTable =
    "CREATE TABLE records(seq INTEGER PRIMARY KEY AUTOINCREMENT, key BLOB NOT NULL, data BLOB NOT NULL) STRICT";
// Both indexes carry the name records_key, so only their SQL text tells a file with duplicates
// from one without.
constexpr std::string_view kUniqueIndex = "CREATE UNIQUE INDEX records_key ON records(key)";
constexpr std::string_view kDuplicatesIndex = "CREATE INDEX records_key ON records(key, seq)";
// The text index, as "CREATE TABLE " or "CREATE VIRTUAL TABLE " and these.
constexpr std::string_view kTextIndexTable =
    "text_index(text_offset INTEGER NOT NULL, text_length INTEGER NOT NULL) STRICT";
constexpr std::string_view kTextTable =
    "records_text USING fts5(text, key UNINDEXED, tokenize='trigram case_sensitive 1', detail=none, columnsize=0)";

constexpr std::size_t kHeaderSize = 100;
constexpr std::array<std::uint8_t, 16> kMagic = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                                 'o', 'r', 'm', 'a', 't', ' ', '3', 0};

std::uint32_t big_endian(const std::uint8_t* bytes, int width) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) value = value << 8 | bytes[i];
  return value;
}

// A file opened through the default VFS, closed when the scope ends.
class VfsFile {
 public:
  // The VFS wants a name made by sqlite3_create_filename for a main database, and szOsFile bytes
  // of aligned memory for its file object. The size is rounded up to whole units: 120 bytes in
  // 16-byte units give (120 + 15) / 16 = 8 units, 128 bytes.
  explicit VfsFile(const std::string& path)
      : vfs_(sqlite3_vfs_find(nullptr)),
        name_(sqlite3_create_filename(path.c_str(), "", "", 0, nullptr)),
        storage_((static_cast<std::size_t>(vfs_->szOsFile) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t)) {
    file_ = reinterpret_cast<sqlite3_file*>(storage_.data());
    int flags = 0;
    result_ = vfs_->xOpen(vfs_, name_, file_, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags);
  }
  ~VfsFile() {
    // pMethods decides, not result_: a failed xOpen may still set it, and then the file must be
    // closed.
    if (file_->pMethods != nullptr) file_->pMethods->xClose(file_);
    sqlite3_free_filename(name_);
  }
  VfsFile(const VfsFile&) = delete;
  VfsFile& operator=(const VfsFile&) = delete;

  bool opened() const { return result_ == SQLITE_OK; }
  // Like size(), needs opened() to be true, as pMethods may be null otherwise. Reading past the
  // end gives SQLITE_IOERR_SHORT_READ.
  int read(void* buffer, int size, sqlite3_int64 offset) { return file_->pMethods->xRead(file_, buffer, size, offset); }
  sqlite3_int64 size() {
    sqlite3_int64 bytes = 0;
    if (file_->pMethods->xFileSize(file_, &bytes) != SQLITE_OK) return -1;
    return bytes;
  }

 private:
  sqlite3_vfs* vfs_;
  sqlite3_filename name_;
  std::vector<std::max_align_t> storage_;  // zeroed, so pMethods starts null
  sqlite3_file* file_ = nullptr;
  int result_ = SQLITE_ERROR;
};

// A power of two has a single bit set, so 4096 & 4095 is 0, while 1000 & 999 is 992 and is
// refused.
bool valid_page_size(std::uint32_t size) { return size >= 512 && size <= 65536 && (size & (size - 1)) == 0; }

// A journal left with content by a writer that did not finish may hold
// pages the file still lacks; SQLite restores them on the first read.
bool has_unfinished_journal(const std::string& path) {
  const platform::PathStatus journal = platform::path_status(path + "-journal");
  // An empty journal is what a finished commit leaves in TRUNCATE mode, so only one with content
  // counts.
  return journal.exists() && journal.size > 0;
}

Status status_of_read_error(int result) {
  // Keeps the primary code and drops the extended part: 266, a failed read, becomes 10,
  // SQLITE_IOERR, and ends as kIoError. A locked file ends there too.
  switch (result & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_ERROR:  // no such table or column: another shape
    case SQLITE_MISMATCH: return kNotADataFile;
    default: return kIoError;
  }
}

// The objects a text index adds to a file, as sqlite_schema lists them.
std::set<std::tuple<std::string, std::string, std::string, std::string>> text_index_objects() {
  // FTS5 makes these tables itself and writes their names in single quotes, which the comparison
  // has to match to the letter. With columnsize=0 it makes no docsize table, so none is listed.
  const auto shadow = [](const char* suffix, const char* columns) {
    const std::string name = std::string("records_text_") + suffix;
    return std::tuple<std::string, std::string, std::string, std::string>{"table", name, name,
                                                                          "CREATE TABLE '" + name + "'" + columns};
  };
  return {
      {"table", "text_index", "text_index", "CREATE TABLE " + std::string(kTextIndexTable)},
      {"table", "records_text", "records_text", "CREATE VIRTUAL TABLE " + std::string(kTextTable)},
      shadow("data", "(id INTEGER PRIMARY KEY, block BLOB)"),
      shadow("idx", "(segid, term, pgno, PRIMARY KEY(segid, term)) WITHOUT ROWID"),
      shadow("content", "(id INTEGER PRIMARY KEY, c0, c1)"),
      shadow("config", "(k PRIMARY KEY, v) WITHOUT ROWID"),
  };
}

// Reads the one row of text_index into the definition's text stretch.
Status read_text_stretch(sqlite3* db, const std::string& prefix, FileDefinition& definition) {
  // Needs record_length in the definition already, as the stretch must lie inside the record.
  int result = SQLITE_OK;
  Statement read = prepare(db, "SELECT text_offset, text_length FROM " + prefix + "text_index", result);
  if (!read) return status_of_read_error(result);
  Running row(read.get());
  result = row.step();
  if (result != SQLITE_ROW) return result == SQLITE_DONE ? kNotADataFile : status_of_read_error(result);
  if (row.type(0) != SQLITE_INTEGER || row.type(1) != SQLITE_INTEGER) return kNotADataFile;
  const std::int64_t offset = row.integer(0);
  const std::int64_t length = row.integer(1);
  if (offset < 0 || length < 1 || offset + length > definition.record_length) return kNotADataFile;
  definition.text_offset = static_cast<int>(offset);
  definition.text_length = static_cast<int>(length);
  result = row.step();
  if (result == SQLITE_ROW) return kNotADataFile;  // one stretch only
  return result == SQLITE_DONE ? kOk : status_of_read_error(result);
}

}  // namespace

Status probe_data_file(const std::string& path) {
  const platform::PathStatus status = platform::path_status(path);
  if (status.kind == platform::PathStatus::Kind::kMissing) return kFileNotFound;
  if (status.kind == platform::PathStatus::Kind::kUnreadable) return kIoError;
  if (status.kind != platform::PathStatus::Kind::kRegular || status.size < kHeaderSize) return kNotADataFile;

  VfsFile file(path);
  if (!file.opened()) return kIoError;
  std::array<std::uint8_t, kHeaderSize> header{};
  const int read = file.read(header.data(), static_cast<int>(header.size()), 0);
  if (read == SQLITE_IOERR_SHORT_READ) return kNotADataFile;
  if (read != SQLITE_OK) return kIoError;
  const sqlite3_int64 size = file.size();
  if (size < 0) return kIoError;

  if (std::memcmp(header.data(), kMagic.data(), kMagic.size()) != 0) return kNotADataFile;
  std::uint32_t page_size = big_endian(&header[16], 2);
  // 65536 does not fit in two bytes, so the format stores it as 1.
  if (page_size == 1) page_size = 65536;
  if (!valid_page_size(page_size)) return kNotADataFile;
  // Write and read versions 1: a rollback journal. A file in write-ahead
  // logging mode would have SQLite create files beside it just to read it.
  if (header[18] != 1 || header[19] != 1) return kNotADataFile;
  if (big_endian(&header[68], 4) != kApplicationId) return kNotADataFile;
  if (size < page_size) return kNotADataFile;
  // The page count in the header holds when its change counter matches.
  const std::uint32_t pages = big_endian(&header[28], 4);
  const bool pages_valid = pages != 0 && big_endian(&header[24], 4) == big_endian(&header[92], 4);
  // A header that counts 10 pages of 4096 bytes asks for 40960 bytes; a file of 36864 is refused
  // unless a journal may still supply the rest. A longer file passes.
  if (pages_valid && size < static_cast<sqlite3_int64>(pages) * page_size && !has_unfinished_journal(path)) {
    return kNotADataFile;
  }
  return kOk;
}

Status read_schema_definition(sqlite3* db, const std::string& schema, FileDefinition& definition) {
  const std::string prefix = quoted(schema) + ".";
  int result = SQLITE_OK;
  Statement read = prepare(
      db, "SELECT record_length, key_offset, key_length, duplicates, format_version FROM " + prefix + "definition",
      result);
  if (!read) return status_of_read_error(result);
  // Filled in step by step and copied to the caller's definition only at the end, so a refused
  // file leaves that as it was.
  FileDefinition found;
  {
    Running row(read.get());
    result = row.step();
    if (result == SQLITE_DONE) return kNotADataFile;
    if (result != SQLITE_ROW) return status_of_read_error(result);
    for (int column = 0; column < 5; ++column) {
      if (row.type(column) != SQLITE_INTEGER) return kNotADataFile;
    }
    const auto in_range = [&](int column, std::int64_t low, std::int64_t high) {
      const std::int64_t value = row.integer(column);
      return value >= low && value <= high;
    };
    // The ranges are checked on the 64-bit values, before the casts to int below could cut a large
    // number down to one that looks valid.
    if (!in_range(0, 1, kLongestRecord) || !in_range(1, 0, kLongestRecord) || !in_range(2, 1, kLongestKey) ||
        !in_range(3, 0, 1) || row.integer(4) != kFormatVersion) {
      return kNotADataFile;
    }
    found.record_length = static_cast<int>(row.integer(0));
    found.key_offset = static_cast<int>(row.integer(1));
    found.key_length = static_cast<int>(row.integer(2));
    found.duplicates = row.integer(3) == 1;
    result = row.step();
    if (result == SQLITE_ROW) return kNotADataFile;  // one definition only
    if (result != SQLITE_DONE) return status_of_read_error(result);
  }
  if (!sound_definition(found)) return kNotADataFile;

  using Object = std::tuple<std::string, std::string, std::string, std::string>;
  std::set<Object> present;
  {
    Statement objects = prepare(db, "SELECT type, name, tbl_name, sql FROM " + prefix + "sqlite_schema", result);
    if (!objects) return status_of_read_error(result);
    Running row(objects.get());
    while ((result = row.step()) == SQLITE_ROW) {
      present.emplace(row.text(0), row.text(1), row.text(2), row.text(3));
    }
    if (result != SQLITE_DONE) return status_of_read_error(result);
  }
  std::set<Object> expected = {
      {"table", "definition", "definition", std::string(kDefinitionTable)},
      {"table", "records", "records", std::string(kRecordsTable)},
      {"table", "sqlite_sequence", "sqlite_sequence", "CREATE TABLE sqlite_sequence(name,seq)"},
      {"index", "records_key", "records", std::string(found.duplicates ? kDuplicatesIndex : kUniqueIndex)},
  };
  // The exact text_index table is the sign of an indexed file; the other five index objects must
  // then be there as well. Without it none of them is expected, so a file with just some of them
  // fails the comparison below.
  if (present.count({"table", "text_index", "text_index", "CREATE TABLE " + std::string(kTextIndexTable)}) == 1) {
    if (const Status status = read_text_stretch(db, prefix, found); status != kOk) return status;
    expected.merge(text_index_objects());
  }
  // Equality works both ways: a missing table refuses the file, and so does an extra object such
  // as a trigger or a view.
  if (present != expected) return kNotADataFile;

  definition = found;
  return kOk;
}

// The schema name goes between CREATE TABLE and the table's name, which is why the constants leave
// out those first words. SQLite stores the text without the schema name, so it matches the
// expected objects whatever schema the file was attached as. Records already in the file get no
// entries here.
int create_text_index(sqlite3* db, const std::string& schema, const FileDefinition& definition) {
  const std::string prefix = quoted(schema) + ".";
  const std::string sql = "CREATE TABLE " + prefix + std::string(kTextIndexTable) + ";\nINSERT INTO " + prefix +
                          "text_index VALUES(" + std::to_string(definition.text_offset) + ", " +
                          std::to_string(definition.text_length) + ");\nCREATE VIRTUAL TABLE " + prefix +
                          std::string(kTextTable) + ";";
  return execute(db, sql.c_str());
}

namespace {

// Writes the empty tables into the new, empty file at path.
void write_empty_tables(const std::string& path, const FileDefinition& definition) {
  int result = SQLITE_OK;
  Connection db = open_connection(path, SQLITE_OPEN_READWRITE, result);
  // For failures before the transaction begins, when nothing needs rolling back. After a failed
  // open there may be no connection to ask, so the message then comes from the code alone.
  const auto check = [&](int code) {
    if (code != SQLITE_OK) {
      throw platform::Failure(failure_code_of(db.get(), code, path, "main"),
                              path + ": " + (db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(code)));
    }
  };
  check(result);
  // Neither the journal mode nor the synchronous setting can be changed inside a transaction, so
  // both are set before BEGIN.
  check(execute(db.get(), "PRAGMA journal_mode=TRUNCATE"));
  check(execute(db.get(), "PRAGMA synchronous=FULL"));
  const std::string sql = "BEGIN IMMEDIATE;\nPRAGMA application_id=" + std::to_string(kApplicationId) +
                          ";\nPRAGMA user_version=" + std::to_string(kFormatVersion) + ";\n" +
                          std::string(kDefinitionTable) + ";\nINSERT INTO definition VALUES(" +
                          std::to_string(definition.record_length) + ", " + std::to_string(definition.key_offset) +
                          ", " + std::to_string(definition.key_length) + ", " + (definition.duplicates ? "1" : "0") +
                          ", " + std::to_string(kFormatVersion) + ");\n" + std::string(kRecordsTable) + ";\n" +
                          std::string(definition.duplicates ? kDuplicatesIndex : kUniqueIndex) + ";";
  result = execute(db.get(), sql.c_str());
  if (result == SQLITE_OK && definition.text_length > 0) result = create_text_index(db.get(), "main", definition);
  if (result == SQLITE_OK) result = execute(db.get(), "COMMIT");
  if (result != SQLITE_OK) {
    // Code and message are taken before ROLLBACK, which would replace the connection's error with
    // its own result.
    const platform::FailureCode code = failure_code_of(db.get(), result, path, "main");
    const std::string message = sqlite3_errmsg(db.get());
    execute(db.get(), "ROLLBACK");
    throw platform::Failure(code, path + ": " + message);
  }
  // Closed by hand, since a destructor could not report a failed close; release() keeps the
  // Connection from closing it again.
  if (sqlite3_close(db.release()) != SQLITE_OK) throw platform::Failure(platform::kIoError, path);
}

}  // namespace

Status create_data_file(const std::string& path, const FileDefinition& definition) {
  if (!sound_definition(definition)) return kInvalidOperation;

  // The tables go to the path the callback is given, which need not be the final one. SQLite keeps
  // its journal under the suffix passed here, beside the file it writes.
  switch (platform::create_whole_file(
      path, [&](const std::string& building) { write_empty_tables(building, definition); }, {"-journal"})) {
    case platform::Created::kCreated: return kOk;
    case platform::Created::kExists: return kFileExists;
    case platform::Created::kNoDirectory: return kFileNotFound;
  }
  return kIoError;
}

Status read_definition(const std::string& path, FileDefinition& definition) {
  // The probe comes first so that a file with a foreign header is not opened for writing.
  const Status probed = probe_data_file(path);
  if (probed != kOk) return probed;
  int result = SQLITE_OK;
  // Read-write, so that a journal left by an interrupted writer is rolled
  // back as the program itself would on opening the file.
  Connection db = open_connection(path, SQLITE_OPEN_READWRITE, result);
  if (!db) return result == SQLITE_CANTOPEN ? kFileNotFound : kIoError;
  return read_schema_definition(db.get(), "main", definition);
}

}  // namespace inv::recman
