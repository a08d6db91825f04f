#include "recman/record_manager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "platform/failure.h"
#include "recman/data_file_format.h"
#include "recman/sqlite_support.h"

namespace inv::recman {
namespace {

// Get Next reads the following records in batches: small after a position
// change or a write, doubling while a scan goes on undisturbed.
constexpr std::size_t kFirstBatch = 4;
constexpr std::size_t kLargestBatch = 512;

// What Open leaves in the position block: the manager's token, so that a
// block of another manager or a blank one is not taken for an open file,
// and the slot of the open file with the slot's generation, so that a block
// kept after its Close is not taken for a later Open that reused the slot.
struct Handle {
  std::uint64_t token;
  std::uint32_t slot;
  std::uint32_t generation;
};
constexpr std::size_t kHandleBytes = sizeof(std::uint64_t) + 2 * sizeof(std::uint32_t);

Handle read_handle(std::span<const std::uint8_t> block) {
  Handle handle{};
  std::memcpy(&handle.token, block.data(), sizeof handle.token);
  std::memcpy(&handle.slot, block.data() + 8, sizeof handle.slot);
  std::memcpy(&handle.generation, block.data() + 12, sizeof handle.generation);
  return handle;
}

void write_handle(std::span<std::uint8_t> block, const Handle& handle) {
  std::memcpy(block.data(), &handle.token, sizeof handle.token);
  std::memcpy(block.data() + 8, &handle.slot, sizeof handle.slot);
  std::memcpy(block.data() + 12, &handle.generation, sizeof handle.generation);
}

std::uint64_t make_token() {
  std::random_device random;
  std::uint64_t token = 0;
  // Never the bytes of a block that was blanked or zeroed.
  while (token == 0 || token == 0x2020202020202020ULL) {
    token = static_cast<std::uint64_t>(random()) << 32 | random();
  }
  return token;
}

bool is_known(int operation) {
  switch (operation) {
    case kOpen:
    case kClose:
    case kInsert:
    case kUpdate:
    case kDelete:
    case kGetEqual:
    case kGetNext:
    case kGetGreaterOrEqual:
    case kGetLessOrEqual:
    case kGetFirst:
    case kBeginTransaction:
    case kEndTransaction:
    case kAbortTransaction:
    case kStop: return true;
    default: return false;
  }
}

}  // namespace

// One data file, attached to the connection under a schema name of its own
// and shared by every position block that opened it.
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

struct OpenFile {
  std::string schema;
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  FileDefinition definition;
  int users = 0;
  std::uint64_t writes = 0;  // changes made to it through this connection
  // Prepared at open, which proves the records table has the shape the
  // others need.
  Statement get_first;
  LazyStatement get_equal, get_greater_or_equal, get_less_or_equal;
  LazyStatement next_same_key, next_greater_key;
  LazyStatement insert, update, remove;

  std::size_t record_length() const { return static_cast<std::size_t>(definition.record_length); }
  std::size_t key_length() const { return static_cast<std::size_t>(definition.key_length); }
  std::size_t key_offset() const { return static_cast<std::size_t>(definition.key_offset); }
};

// What one open position block knows: the file, the record it stands on
// (key and sequence) and the records read ahead of it.
struct Cursor {
  OpenFile* file = nullptr;
  bool positioned = false;  // Get Next has a place to go on from
  bool current = false;     // Update and Delete have a record to act on
  std::vector<std::uint8_t> key;
  std::int64_t seq = 0;

  // Records after the position: each row is the key then the record bytes.
  std::vector<std::uint8_t> ahead;
  std::vector<std::int64_t> ahead_seq;
  std::size_t ahead_used = 0;
  std::uint64_t ahead_writes = 0;  // the file's write count when they were read
  std::size_t batch = kFirstBatch;

  void forget_ahead() {
    ahead.clear();
    ahead_seq.clear();
    ahead_used = 0;
  }
  void lose_position() {
    positioned = false;
    current = false;
    forget_ahead();
  }
};

class RecordManager::Impl {
 public:
  explicit Impl(platform::FileSystem& files) : files_(files), token_(make_token()) {}
  ~Impl() { shut_down(); }

  int call(int operation, std::span<std::uint8_t> block, std::span<std::uint8_t> data, std::uint16_t& length,
           std::span<std::uint8_t> key, int key_number);

 private:
  int open(std::span<std::uint8_t> block, std::uint16_t& length, std::span<const std::uint8_t> key);
  int close(std::span<std::uint8_t> block);
  int insert(Cursor& cursor, std::span<const std::uint8_t> data, std::uint16_t length, std::span<std::uint8_t> key);
  int update(Cursor& cursor, std::span<const std::uint8_t> data, std::uint16_t length);
  int remove(Cursor& cursor);
  int get(Cursor& cursor, int operation, std::span<std::uint8_t> data, std::uint16_t& length,
          std::span<std::uint8_t> key);
  int get_next(Cursor& cursor, std::span<std::uint8_t> data, std::uint16_t& length, std::span<std::uint8_t> key);
  int begin_transaction();
  int end_transaction();
  int abort_transaction();

  Cursor* cursor_of(std::span<const std::uint8_t> block);
  int attach(const std::string& path, OpenFile*& file);
  int configure(OpenFile& file);
  void discard(std::unique_ptr<OpenFile> file);
  void release_unused();
  int read_ahead(Cursor& cursor);
  void shut_down();
  [[noreturn]] void fail_write(const OpenFile* file, int result);

  // Records read ahead stay good while nothing changes their file. Changing
  // the record a position block stands on leaves the records after it as
  // they were, so that block's read-ahead survives (posting deletes record
  // after record and reads on); any other change of the file drops it.
  static void changed_current_record(Cursor& cursor) {
    const bool ahead_was_good = cursor.ahead_writes == cursor.file->writes;
    ++cursor.file->writes;
    if (ahead_was_good) cursor.ahead_writes = cursor.file->writes;
  }
  // After a rollback any file may hold what it held before.
  void forget_all_reads_ahead() {
    for (auto& file : open_files_) ++file->writes;
  }

  platform::FileSystem& files_;
  const std::uint64_t token_;
  bool stopped_ = false;
  bool in_transaction_ = false;
  int next_schema_ = 2;
  // The connection outlives the statements of the open files.
  Connection db_;
  std::vector<std::unique_ptr<OpenFile>> open_files_;
  std::vector<std::unique_ptr<Cursor>> cursors_;  // by slot
  std::vector<std::uint32_t> generations_;        // by slot
};

namespace {

// True when a row's key and record have the file's lengths; a row that does
// not is damaged and is never handed out.
bool row_fits(const Running& row, const OpenFile& file) {
  return row.type(1) == SQLITE_BLOB && row.type(2) == SQLITE_BLOB && row.blob(1).size() == file.key_length() &&
         row.blob(2).size() == file.record_length();
}

// The buffer checks every record operation makes before it does anything.
bool buffer_holds_record(const OpenFile& file, std::span<const std::uint8_t> data, std::uint16_t length) {
  return length >= file.record_length() && data.size() >= file.record_length();
}

void return_key(const Cursor& cursor, std::span<std::uint8_t> key) {
  if (key.size() >= cursor.key.size()) std::copy(cursor.key.begin(), cursor.key.end(), key.begin());
}

}  // namespace

int RecordManager::Impl::call(int operation, std::span<std::uint8_t> block, std::span<std::uint8_t> data,
                              std::uint16_t& length, std::span<std::uint8_t> key, int key_number) {
  if (stopped_) return kNotLoaded;
  if (block.size() < kPositionBlockSize) return kShortPositionBlock;
  if (!is_known(operation)) return kInvalidOperation;
  switch (operation) {
    case kBeginTransaction: return begin_transaction();
    case kEndTransaction: return end_transaction();
    case kAbortTransaction: return abort_transaction();
    case kStop:
      shut_down();
      stopped_ = true;
      return kOk;
    default: break;
  }
  if (key_number != 0) return kInvalidKeyNumber;
  if (operation == kOpen) return open(block, length, key);
  if (operation == kClose) return close(block);

  Cursor* cursor = cursor_of(block);
  if (cursor == nullptr) return kFileNotOpen;
  switch (operation) {
    case kInsert: return insert(*cursor, data, length, key);
    case kUpdate: return update(*cursor, data, length);
    case kDelete: return remove(*cursor);
    case kGetNext: return get_next(*cursor, data, length, key);
    default: return get(*cursor, operation, data, length, key);
  }
}

Cursor* RecordManager::Impl::cursor_of(std::span<const std::uint8_t> block) {
  const Handle handle = read_handle(block);
  if (handle.token != token_ || handle.slot >= cursors_.size()) return nullptr;
  if (!cursors_[handle.slot] || generations_[handle.slot] != handle.generation) return nullptr;
  return cursors_[handle.slot].get();
}

int RecordManager::Impl::open(std::span<std::uint8_t> block, std::uint16_t& length, std::span<const std::uint8_t> key) {
  if (cursor_of(block) != nullptr) return kInvalidOperation;  // this block has a file open
  const auto end = std::find_if(key.begin(), key.end(), [](std::uint8_t c) { return c == ' ' || c == 0; });
  const std::string name(key.begin(), end);
  if (name.empty()) return kFileNotFound;

  OpenFile* file = nullptr;
  if (const int status = attach(files_.path(name), file); status != kOk) return status;
  ++file->users;

  auto cursor = std::make_unique<Cursor>();
  cursor->file = file;
  const auto free_slot = std::find(cursors_.begin(), cursors_.end(), nullptr);
  const auto slot = static_cast<std::uint32_t>(free_slot - cursors_.begin());
  if (free_slot == cursors_.end()) {
    cursors_.push_back(std::move(cursor));
    generations_.push_back(0);
  } else {
    *free_slot = std::move(cursor);
  }
  write_handle(block, {token_, slot, generations_[slot]});
  length = static_cast<std::uint16_t>(file->definition.record_length);
  return kOk;
}

int RecordManager::Impl::close(std::span<std::uint8_t> block) {
  Cursor* cursor = cursor_of(block);
  if (cursor == nullptr) return kFileNotOpen;
  const Handle handle = read_handle(block);
  --cursor->file->users;
  cursors_[handle.slot].reset();
  ++generations_[handle.slot];
  std::fill_n(block.begin(), kHandleBytes, ' ');
  release_unused();
  return kOk;
}

int RecordManager::Impl::attach(const std::string& path, OpenFile*& file) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return errno == ENOENT || errno == ENOTDIR ? kFileNotFound : kIoError;
  for (const auto& open_file : open_files_) {
    if (open_file->device == status.st_dev && open_file->inode == status.st_ino) {
      file = open_file.get();
      return kOk;
    }
  }
  // SQLite attaches no file inside a transaction.
  if (in_transaction_) return kTransactionError;
  if (const int probed = probe_data_file(path); probed != kOk) return probed;

  auto attached = std::make_unique<OpenFile>();
  attached->path = path;
  attached->device = status.st_dev;
  attached->inode = status.st_ino;
  int result = SQLITE_OK;
  if (!db_) {
    // The first file is the main database: a transaction over several
    // files commits as a set only when the main database is a named file.
    db_ = open_connection(path, SQLITE_OPEN_READWRITE, result);
    if (!db_) return (result & 0xff) == SQLITE_CANTOPEN ? kFileNotFound : kIoError;
    attached->schema = "main";
  } else {
    attached->schema = "f" + std::to_string(next_schema_++);
    Statement statement = prepare(db_.get(), "ATTACH DATABASE ?1 AS " + quoted(attached->schema), result);
    if (!statement) return kIoError;
    sqlite3_bind_text(statement.get(), 1, path.c_str(), -1, SQLITE_TRANSIENT);
    result = sqlite3_step(statement.get());
    if (result != SQLITE_DONE) return (result & 0xff) == SQLITE_CANTOPEN ? kFileNotFound : kIoError;
  }

  int status_code = read_schema_definition(db_.get(), attached->schema, attached->definition);
  if (status_code == kOk) status_code = configure(*attached);
  if (status_code != kOk) {
    discard(std::move(attached));
    return status_code;
  }
  file = attached.get();
  open_files_.push_back(std::move(attached));
  return kOk;
}

int RecordManager::Impl::configure(OpenFile& file) {
  sqlite3* db = db_.get();
  const std::string schema = quoted(file.schema);
  int result = SQLITE_OK;
  // Neither setting is kept in the file nor inherited by an attached one.
  {
    Statement mode = prepare(db, "PRAGMA " + schema + ".journal_mode=TRUNCATE", result);
    if (!mode) return kIoError;
    Running row(mode.get());
    if (row.step() != SQLITE_ROW || row.text(0) != "truncate") return kIoError;
  }
  if (execute(db, ("PRAGMA " + schema + ".synchronous=FULL").c_str()) != SQLITE_OK) return kIoError;

  const std::string records = schema + ".records";
  const bool duplicates = file.definition.duplicates;
  const std::string order = duplicates ? " ORDER BY key, seq" : " ORDER BY key";
  const std::string reverse = duplicates ? " ORDER BY key DESC, seq DESC" : " ORDER BY key DESC";
  const std::string select = "SELECT seq, key, data FROM " + records;
  file.get_first = prepare(db, select + order + " LIMIT 1", result);
  if (result != SQLITE_OK) return kNotADataFile;
  file.get_equal.define(db, select + " WHERE key = ?1" + order + " LIMIT 1");
  file.get_greater_or_equal.define(db, select + " WHERE key >= ?1" + order + " LIMIT 1");
  file.get_less_or_equal.define(db, select + " WHERE key <= ?1" + reverse + " LIMIT 1");
  // One statement for the rest of a run of equal keys and one for the keys
  // after it: the row-value form (key, seq) > (?, ?) would walk every
  // duplicate of the key to find its place.
  if (duplicates) file.next_same_key.define(db, select + " WHERE key = ?1 AND seq > ?2" + order + " LIMIT ?3");
  file.next_greater_key.define(db, select + " WHERE key > ?1" + order + " LIMIT ?2");
  file.insert.define(db, "INSERT INTO " + records + "(key, data) VALUES (?1, ?2)");
  file.update.define(db, "UPDATE " + records + " SET data = ?1 WHERE seq = ?2");
  file.remove.define(db, "DELETE FROM " + records + " WHERE seq = ?1");
  return kOk;
}

void RecordManager::Impl::discard(std::unique_ptr<OpenFile> file) {
  const std::string schema = file->schema;
  file.reset();  // its statements go before the schema
  if (schema == "main") {
    db_.reset();
  } else {
    execute(db_.get(), ("DETACH DATABASE " + quoted(schema)).c_str());
  }
}

void RecordManager::Impl::release_unused() {
  // A file closed inside a transaction stays attached until it ends.
  if (in_transaction_) return;
  const bool any_in_use =
      std::any_of(open_files_.begin(), open_files_.end(), [](const auto& file) { return file->users > 0; });
  if (!any_in_use) {
    open_files_.clear();
    db_.reset();
    return;
  }
  // The main database cannot be detached; it stays until every file is closed.
  for (auto it = open_files_.begin(); it != open_files_.end();) {
    if ((*it)->users == 0 && (*it)->schema != "main") {
      discard(std::move(*it));
      it = open_files_.erase(it);
    } else {
      ++it;
    }
  }
}

void RecordManager::Impl::shut_down() {
  if (db_ && sqlite3_get_autocommit(db_.get()) == 0) execute(db_.get(), "ROLLBACK");
  in_transaction_ = false;
  cursors_.clear();
  open_files_.clear();
  db_.reset();
}

void RecordManager::Impl::fail_write(const OpenFile* file, int result) {
  const OpenFile& written = file != nullptr ? *file : *open_files_.front();
  const std::string path = written.path;
  const int code = failure_code_of(db_.get(), result, path, written.schema);
  const std::string message = path + ": " + sqlite3_errmsg(db_.get());
  forget_all_reads_ahead();
  if (in_transaction_) {
    // A transaction that cannot be finished is undone in every file.
    if (sqlite3_get_autocommit(db_.get()) == 0) execute(db_.get(), "ROLLBACK");
    in_transaction_ = false;
    release_unused();
  }
  throw platform::Failure(code, message);
}

int RecordManager::Impl::insert(Cursor& cursor, std::span<const std::uint8_t> data, std::uint16_t length,
                                std::span<std::uint8_t> key) {
  const OpenFile& file = *cursor.file;
  if (!buffer_holds_record(file, data, length)) return kDataBufferTooShort;
  const auto record = data.first(file.record_length());
  const auto record_key = record.subspan(file.key_offset(), file.key_length());
  int result = SQLITE_OK;
  {
    Running row(file.insert.get());
    row.bind(1, record_key);
    row.bind(2, record);
    result = row.step();
  }
  if (result == SQLITE_CONSTRAINT_UNIQUE) return kDuplicateKey;
  if (result != SQLITE_DONE) fail_write(&file, result);
  ++cursor.file->writes;
  cursor.key.assign(record_key.begin(), record_key.end());
  cursor.seq = sqlite3_last_insert_rowid(db_.get());
  cursor.positioned = true;
  cursor.current = true;
  cursor.forget_ahead();
  return_key(cursor, key);
  return kOk;
}

int RecordManager::Impl::update(Cursor& cursor, std::span<const std::uint8_t> data, std::uint16_t length) {
  const OpenFile& file = *cursor.file;
  if (!cursor.current) return kNoCurrentRecord;
  if (!buffer_holds_record(file, data, length)) return kDataBufferTooShort;
  const auto record = data.first(file.record_length());
  const auto record_key = record.subspan(file.key_offset(), file.key_length());
  // A record keeps its key, so that its place in the file stays where it was read.
  if (!std::equal(record_key.begin(), record_key.end(), cursor.key.begin(), cursor.key.end())) {
    return kKeyNotModifiable;
  }
  int result = SQLITE_OK;
  int changed = 0;
  {
    Running row(file.update.get());
    row.bind(1, record);
    row.bind(2, cursor.seq);
    result = row.step();
    changed = sqlite3_changes(db_.get());
  }
  if (result != SQLITE_DONE) fail_write(&file, result);
  changed_current_record(cursor);
  if (changed == 0) {
    // Deleted meanwhile through another position block.
    cursor.current = false;
    return kNoCurrentRecord;
  }
  return kOk;
}

int RecordManager::Impl::remove(Cursor& cursor) {
  const OpenFile& file = *cursor.file;
  if (!cursor.current) return kNoCurrentRecord;
  int result = SQLITE_OK;
  int changed = 0;
  {
    Running row(file.remove.get());
    row.bind(1, cursor.seq);
    result = row.step();
    changed = sqlite3_changes(db_.get());
  }
  if (result != SQLITE_DONE) fail_write(&file, result);
  changed_current_record(cursor);
  // The position stays on the deleted record's key and sequence, so that
  // Get Next goes on with the record that followed it.
  cursor.current = false;
  return changed == 0 ? kNoCurrentRecord : kOk;
}

int RecordManager::Impl::get(Cursor& cursor, int operation, std::span<std::uint8_t> data, std::uint16_t& length,
                             std::span<std::uint8_t> key) {
  const OpenFile& file = *cursor.file;
  if (!buffer_holds_record(file, data, length)) return kDataBufferTooShort;
  sqlite3_stmt* statement = file.get_first.get();
  int missing = kEndOfFile;
  switch (operation) {
    case kGetEqual:
      statement = file.get_equal.get();
      missing = kKeyNotFound;
      break;
    case kGetGreaterOrEqual: statement = file.get_greater_or_equal.get(); break;
    case kGetLessOrEqual: statement = file.get_less_or_equal.get(); break;
    default: break;
  }
  const bool keyed = operation != kGetFirst;
  if (keyed && key.size() < file.key_length()) return kKeyBufferTooShort;
  {
    Running row(statement);
    if (keyed) row.bind(1, key.first(file.key_length()));
    const int result = row.step();
    if (result == SQLITE_ROW) {
      if (!row_fits(row, file)) return kIoError;
      const auto found_key = row.blob(1);
      std::memcpy(data.data(), row.blob(2).data(), file.record_length());
      cursor.key.assign(found_key.begin(), found_key.end());
      cursor.seq = row.integer(0);
    } else {
      if (result != SQLITE_DONE) return kIoError;
      cursor.lose_position();
      return missing;
    }
  }
  length = static_cast<std::uint16_t>(file.record_length());
  cursor.positioned = true;
  cursor.current = true;
  cursor.forget_ahead();
  return_key(cursor, key);
  return kOk;
}

int RecordManager::Impl::read_ahead(Cursor& cursor) {
  const OpenFile& file = *cursor.file;
  cursor.forget_ahead();
  cursor.ahead_writes = file.writes;
  const std::size_t want = cursor.batch;
  const std::size_t row_size = file.key_length() + file.record_length();
  cursor.ahead.reserve(want * row_size);
  bool damaged = false;
  // Appends rows up to `want` in all; false when a read failed.
  const auto collect = [&](Running& row) {
    while (cursor.ahead_seq.size() < want) {
      const int result = row.step();
      if (result == SQLITE_DONE) return true;
      if (result != SQLITE_ROW) return false;
      if (!row_fits(row, file)) {
        damaged = true;
        return true;
      }
      cursor.ahead_seq.push_back(row.integer(0));
      const auto row_key = row.blob(1);
      const auto record = row.blob(2);
      cursor.ahead.insert(cursor.ahead.end(), row_key.begin(), row_key.end());
      cursor.ahead.insert(cursor.ahead.end(), record.begin(), record.end());
    }
    return true;
  };
  if (file.definition.duplicates) {
    Running row(file.next_same_key.get());
    row.bind(1, cursor.key);
    row.bind(2, cursor.seq);
    row.bind(3, static_cast<std::int64_t>(want));
    if (!collect(row)) {
      cursor.forget_ahead();
      return kIoError;
    }
  }
  if (!damaged && cursor.ahead_seq.size() < want) {
    Running row(file.next_greater_key.get());
    row.bind(1, cursor.key);
    row.bind(2, static_cast<std::int64_t>(want - cursor.ahead_seq.size()));
    if (!collect(row)) {
      cursor.forget_ahead();
      return kIoError;
    }
  }
  // Good records before a damaged one are still handed out; the damaged one
  // stops the scan when it is reached.
  if (damaged && cursor.ahead_seq.empty()) return kIoError;
  return kOk;
}

int RecordManager::Impl::get_next(Cursor& cursor, std::span<std::uint8_t> data, std::uint16_t& length,
                                  std::span<std::uint8_t> key) {
  const OpenFile& file = *cursor.file;
  if (!buffer_holds_record(file, data, length)) return kDataBufferTooShort;
  if (!cursor.positioned) return kNoCurrentRecord;
  const bool still_valid = cursor.ahead_writes == file.writes;
  if (!still_valid || cursor.ahead_used >= cursor.ahead_seq.size()) {
    const bool ran_out = still_valid && !cursor.ahead_seq.empty();
    cursor.batch = ran_out ? std::min(cursor.batch * 2, kLargestBatch) : kFirstBatch;
    if (const int status = read_ahead(cursor); status != kOk) return status;
    if (cursor.ahead_seq.empty()) {
      cursor.current = false;
      return kEndOfFile;
    }
  }
  const std::size_t row_size = file.key_length() + file.record_length();
  const std::uint8_t* row = cursor.ahead.data() + cursor.ahead_used * row_size;
  cursor.key.assign(row, row + file.key_length());
  cursor.seq = cursor.ahead_seq[cursor.ahead_used];
  ++cursor.ahead_used;
  std::memcpy(data.data(), row + file.key_length(), file.record_length());
  length = static_cast<std::uint16_t>(file.record_length());
  cursor.current = true;
  return_key(cursor, key);
  return kOk;
}

int RecordManager::Impl::begin_transaction() {
  if (in_transaction_) return kTransactionError;
  if (db_) {
    // Takes the write lock of every open file at once, waiting for another
    // process's, so that no two writers ever wait for each other.
    const int result = execute(db_.get(), "BEGIN IMMEDIATE");
    if (result != SQLITE_OK) return (result & 0xff) == SQLITE_BUSY ? kTransactionError : kIoError;
  }
  in_transaction_ = true;
  return kOk;
}

int RecordManager::Impl::end_transaction() {
  if (!in_transaction_) return kTransactionError;
  if (db_ && sqlite3_get_autocommit(db_.get()) == 0) {
    const int result = execute(db_.get(), "COMMIT");
    if (result != SQLITE_OK) fail_write(nullptr, result);
  }
  in_transaction_ = false;
  release_unused();
  return kOk;
}

int RecordManager::Impl::abort_transaction() {
  if (!in_transaction_) return kTransactionError;
  in_transaction_ = false;
  forget_all_reads_ahead();
  if (db_ && sqlite3_get_autocommit(db_.get()) == 0) {
    const int result = execute(db_.get(), "ROLLBACK");
    if (result != SQLITE_OK) {
      const OpenFile& first = *open_files_.front();
      throw platform::Failure(failure_code_of(db_.get(), result, first.path, first.schema),
                              first.path + ": " + sqlite3_errmsg(db_.get()));
    }
  }
  release_unused();
  return kOk;
}

RecordManager::RecordManager(platform::FileSystem& files) : impl_(std::make_unique<Impl>(files)) {}
RecordManager::~RecordManager() = default;

int RecordManager::call(int operation, std::span<std::uint8_t> position_block, std::span<std::uint8_t> data_buffer,
                        std::uint16_t& data_length, std::span<std::uint8_t> key_buffer, int key_number) {
  return impl_->call(operation, position_block, data_buffer, data_length, key_buffer, key_number);
}

}  // namespace inv::recman
