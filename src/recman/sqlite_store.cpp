#include "recman/sqlite_store.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/failure.h"
#include "platform/file_ops.h"
#include "recman/check.h"
#include "recman/data_file_format.h"
#include "recman/file_copy.h"
#include "recman/sqlite_support.h"
#include "recman/text_index.h"
#include "recman/text_search.h"

namespace inv::recman {
namespace {

// Hands a (seq, key, data) row to the sink; a column that is not a BLOB
// comes as no bytes.
bool deliver(const Running& row, RowSink& sink) {
  return sink.take(row.integer(0), row.blob_only(1), row.blob_only(2));
}

class SqliteStore;

// The page cache of each file: SQLite's own size, and while long work that
// holds its changed pages writes, room for many of the pages a batch
// changes, which are then written together rather than a few at a time as
// the cache fills, each time after the journal is synced. Once the cache
// has been written into a file, other stations cannot read it until the
// commit, which writes what the cache holds: the write cache is kept small
// enough for that commit to end well within half a second.
constexpr int kReadCacheKib = 2000;
constexpr int kWriteCacheKib = 32768;

// Every station holds a shared lock on this file while a call of its waits
// for a lock of the data files; long work that holds them looks at it.
constexpr const char* kWaitingLockFile = "WAITING.LCK";

// One data file, attached to the connection under a schema name of its own.
class SqliteFile final : public StoredFile {
 public:
  SqliteFile(SqliteStore& store, sqlite3* db) : store_(store), db_(db) {}

  const FileDefinition& definition() const override { return definition_; }
  Status find(Find which, Bytes key, RowSink& sink) override;
  Status read(std::int64_t seq, RowSink& sink) override;
  Status read_after(Bytes key, std::int64_t seq, std::size_t count, RowSink& sink) override;
  Status insert(Bytes key, Bytes record, std::int64_t& seq) override;
  Status update(std::int64_t seq, Bytes record) override;
  Status remove(std::int64_t seq) override;
  Status search(const Search& search, RowSink& sink) override;
  Status index_text(int offset, int length, const IndexProgress& progress) override;
  Status count(std::int64_t& records) override;
  Status count(Bytes low, Bytes high, std::int64_t& records) override;
  Status give_back_free_pages() override;

  // Reads the definition and prepares the statements: a status.
  Status configure();
  // What was learnt by searching may no longer hold: a transaction was
  // undone.
  void forget_searches() {
    ++writes_;
    if (index_) index_->forget();
  }

  std::string schema;
  std::string name;  // as it was first opened by
  std::string path;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool in_use = false;  // a position block of the record manager has it open

 private:
  // The status of a read SQLite refused, its failure kept by the store.
  Status read_failed(int result);
  // True when the record stored at seq has the indexed text of `record`;
  // false also when it cannot be read, which leaves the index to decide.
  bool same_indexed_text(std::int64_t seq, Bytes record);
  // Runs an Update or Delete of one record, bound by bind, and its change
  // of the text index: kOk, or kNoCurrentRecord when the record is gone.
  template <class Bind, class Index>
  Status change(sqlite3_stmt* statement, Bind bind, Index index);
  // A record and its index row are written as one: inside the caller's
  // transaction, or else in one of their own that begin_write starts (true
  // when it did) and finish_write commits.
  bool begin_write();
  void finish_write(bool own);
  // Gives sink the records in key order from where `search` says, those
  // that hold every word, reading at most `most_read` of them when words
  // are asked for; `complete` tells whether that was every record there is
  // to read or all the search asks for.
  Status read_in_order(const Search& search, std::span<const std::string> words, std::size_t most_read, RowSink& sink,
                       bool* complete = nullptr);
  Status build_text_index(const FileDefinition& wanted, const IndexProgress& progress);

  SqliteStore& store_;
  sqlite3* db_;
  FileDefinition definition_;
  std::uint64_t writes_ = 0;  // changes made to the file through this connection
  // Prepared at open, which proves the records table has the shape the
  // others need.
  Statement get_first_;
  LazyStatement get_equal_, get_greater_or_equal_, get_less_or_equal_, get_by_seq_;
  LazyStatement next_same_key_, next_greater_key_;
  LazyStatement insert_, update_, remove_;
  LazyStatement count_all_, count_range_;
  // A search's reads in key order: from a key on, after it, back from it, before it.
  LazyStatement from_key_, after_key_, back_from_key_, before_key_;
  // Kept beside the records when the file has a text index. A file that may
  // not be changed can have a text stretch (definition_.text_length) and no
  // index: its records are then read to search them.
  std::unique_ptr<TextIndex> index_;
};

class SqliteStore final : public Store {
 public:
  explicit SqliteStore(platform::FileSystem& files) : files_(files) {}
  ~SqliteStore() override { shut_down(); }

  Status open(const std::string& name, StoredFile*& file) override;
  Status create(const std::string& name, const FileDefinition& definition) override {
    if (in_transaction_) return kTransactionError;
    return create_data_file(files_.path(name), definition);
  }
  Status read_definition(const std::string& name, FileDefinition& definition) override {
    return recman::read_definition(files_.path(name), definition);
  }
  FileReport check(const std::string& name, const CheckProgress& progress) override {
    return check_data_file(files_.path(name), progress);
  }
  void release(StoredFile& file) override;
  Status begin() override;
  Status commit() override;
  Status roll_back() override;
  Status copy_files(const std::string& directory) override;
  // The settings files are the program's own, beside these.
  bool keeps_settings() const override { return false; }
  Status read_setting(const std::string&, std::optional<std::string>&) override { return kInvalidOperation; }
  Status change_setting(const std::string&, const std::function<std::optional<std::string>()>&) override {
    return kInvalidOperation;
  }
  bool others_waiting() override;
  void let_others_in() override;
  void call_over() override { waiting_.reset(); }
  void watch_lock_waits(LockWaits& waits) override { waits_ = &waits; }
  const platform::Failure& last_failure() const override { return last_failure_; }
  void hold_changed_pages(bool hold) override { hold_changed_pages_ = hold; }
  bool in_transaction() const { return in_transaction_; }
  void shut_down() override;

  // Throws the failure of a write SQLite refused, after undoing the
  // transaction it was part of.
  [[noreturn]] void fail_write(const SqliteFile* file, int result);
  // Keeps the failure of a call SQLite refused on the file (on the files
  // of a transaction when null); returns its status, kFileLocked or kIoError.
  Status failed(const SqliteFile* file, int result);
  const SqliteFile& file_that_failed(const SqliteFile* file) const;

 private:
  Status attach(const std::string& path, SqliteFile*& file);
  // Keeps a failure of attaching the file at path; returns the status.
  Status attach_failed(Status status, platform::FailureCode code, const std::string& path, const std::string& reason);
  void discard(std::unique_ptr<SqliteFile> file);
  void release_unused();

  // SQLite's busy handler: marks this process as waiting, asks the
  // watcher whether to go on waiting, then pauses.
  static int on_busy(void* store, int tries);
  // The page cache of every open file, in KiB.
  void set_cache_size(int kib);

  platform::FileSystem& files_;
  bool in_transaction_ = false;
  // Held while a call of this process waits for another's lock.
  std::unique_ptr<platform::FileLock> waiting_;
  LockWaits* waits_ = nullptr;
  std::chrono::steady_clock::time_point wait_started_;
  platform::Failure last_failure_{platform::kIoError};
  bool hold_changed_pages_ = false;
  bool write_cache_ = false;  // the files have the cache of a write
  int next_schema_ = 2;
  // The connection outlives the statements of the open files.
  Connection db_;
  std::vector<std::unique_ptr<SqliteFile>> open_files_;
};

Status SqliteFile::configure() {
  if (const Status status = read_schema_definition(db_, schema, definition_); status != kOk) return status;
  const std::string quoted_schema = quoted(schema);
  int result = SQLITE_OK;
  // Neither setting is kept in the file nor inherited by an attached one.
  {
    Statement mode = prepare(db_, "PRAGMA " + quoted_schema + ".journal_mode=TRUNCATE", result);
    if (!mode) return kIoError;
    Running row(mode.get());
    if (row.step() != SQLITE_ROW || row.text(0) != "truncate") return kIoError;
  }
  if (execute(db_, ("PRAGMA " + quoted_schema + ".synchronous=FULL").c_str()) != SQLITE_OK) return kIoError;

  const std::string records = quoted_schema + ".records";
  const bool duplicates = definition_.duplicates;
  const std::string order = duplicates ? " ORDER BY key, seq" : " ORDER BY key";
  const std::string reverse = duplicates ? " ORDER BY key DESC, seq DESC" : " ORDER BY key DESC";
  const std::string select = "SELECT seq, key, data FROM " + records;
  get_first_ = prepare(db_, select + order + " LIMIT 1", result);
  if (result != SQLITE_OK) return kNotADataFile;
  get_equal_.define(db_, select + " WHERE key = ?1" + order + " LIMIT 1");
  get_greater_or_equal_.define(db_, select + " WHERE key >= ?1" + order + " LIMIT 1");
  get_less_or_equal_.define(db_, select + " WHERE key <= ?1" + reverse + " LIMIT 1");
  get_by_seq_.define(db_, select + " WHERE seq = ?1");
  // One statement for the rest of a run of equal keys and one for the keys
  // after it: the row-value form (key, seq) > (?, ?) would walk every
  // duplicate of the key to find its place.
  if (duplicates) next_same_key_.define(db_, select + " WHERE key = ?1 AND seq > ?2" + order + " LIMIT ?3");
  next_greater_key_.define(db_, select + " WHERE key > ?1" + order + " LIMIT ?2");
  insert_.define(db_, "INSERT INTO " + records + "(key, data) VALUES (?1, ?2)");
  update_.define(db_, "UPDATE " + records + " SET data = ?1 WHERE seq = ?2");
  remove_.define(db_, "DELETE FROM " + records + " WHERE seq = ?1");
  count_all_.define(db_, "SELECT count(*) FROM " + records);
  count_range_.define(db_, "SELECT count(*) FROM " + records + " WHERE key >= ?1 AND key <= ?2");
  from_key_.define(db_, select + " WHERE key >= ?1" + order + " LIMIT ?2");
  after_key_.define(db_, select + " WHERE key > ?1" + order + " LIMIT ?2");
  back_from_key_.define(db_, select + " WHERE key <= ?1" + reverse + " LIMIT ?2");
  before_key_.define(db_, select + " WHERE key < ?1" + reverse + " LIMIT ?2");
  if (definition_.text_length > 0) index_ = std::make_unique<TextIndex>(db_, schema, definition_);
  return kOk;
}

Status SqliteFile::find(Find which, Bytes key, RowSink& sink) {
  sqlite3_stmt* statement = get_first_.get();
  switch (which) {
    case Find::kFirst: break;
    case Find::kEqual: statement = get_equal_.get(); break;
    case Find::kGreaterOrEqual: statement = get_greater_or_equal_.get(); break;
    case Find::kLessOrEqual: statement = get_less_or_equal_.get(); break;
  }
  Running row(statement);
  if (which != Find::kFirst) row.bind(1, key);
  const int result = row.step();
  if (result == SQLITE_DONE) return kEndOfFile;
  if (result != SQLITE_ROW) return read_failed(result);
  deliver(row, sink);
  return kOk;
}

Status SqliteFile::read(std::int64_t seq, RowSink& sink) {
  // Inside a write transaction no other process can change the record
  // until the transaction ends: it holds the file's write lock.
  Running row(get_by_seq_.get());
  row.bind(1, seq);
  const int result = row.step();
  if (result == SQLITE_DONE) return kEndOfFile;
  if (result != SQLITE_ROW) return read_failed(result);
  deliver(row, sink);
  return kOk;
}

Status SqliteFile::read_failed(int result) { return store_.failed(this, result); }

Status SqliteFile::read_after(Bytes key, std::int64_t seq, std::size_t count, RowSink& sink) {
  std::size_t given = 0;
  bool stopped = false;
  int failure = SQLITE_OK;
  // False when a read failed.
  const auto collect = [&](Running& row) {
    while (given < count) {
      const int result = row.step();
      if (result == SQLITE_DONE) return true;
      if (result != SQLITE_ROW) {
        failure = result;
        return false;
      }
      ++given;
      if (!deliver(row, sink)) {
        stopped = true;
        return true;
      }
    }
    return true;
  };
  if (definition_.duplicates) {
    Running row(next_same_key_.get());
    row.bind(1, key);
    row.bind(2, seq);
    row.bind(3, static_cast<std::int64_t>(count));
    if (!collect(row)) return read_failed(failure);
  }
  if (!stopped && given < count) {
    Running row(next_greater_key_.get());
    row.bind(1, key);
    row.bind(2, static_cast<std::int64_t>(count - given));
    if (!collect(row)) return read_failed(failure);
  }
  return kOk;
}

bool SqliteFile::begin_write() {
  ++writes_;
  if (!index_ || store_.in_transaction()) return false;
  if (const int result = execute(db_, "BEGIN IMMEDIATE"); result != SQLITE_OK) store_.fail_write(this, result);
  return true;
}

void SqliteFile::finish_write(bool own) {
  if (!own) return;
  if (const int result = execute(db_, "COMMIT"); result != SQLITE_OK) store_.fail_write(this, result);
}

Status SqliteFile::insert(Bytes key, Bytes record, std::int64_t& seq) {
  const bool own = begin_write();
  int result = SQLITE_OK;
  {
    Running row(insert_.get());
    row.bind(1, key);
    row.bind(2, record);
    result = row.step();
  }
  if (result == SQLITE_CONSTRAINT_UNIQUE) {
    if (own) execute(db_, "ROLLBACK");
    return kDuplicateKey;
  }
  if (result != SQLITE_DONE) store_.fail_write(this, result);
  seq = sqlite3_last_insert_rowid(db_);
  if (index_) {
    if (result = index_->add(seq, key, record); result != SQLITE_DONE) store_.fail_write(this, result);
  }
  finish_write(own);
  return kOk;
}

template <class Bind, class Index>
Status SqliteFile::change(sqlite3_stmt* statement, Bind bind, Index index) {
  const bool own = begin_write();
  int result = SQLITE_OK;
  int changed = 0;
  {
    Running row(statement);
    bind(row);
    result = row.step();
    changed = sqlite3_changes(db_);
  }
  if (result != SQLITE_DONE) store_.fail_write(this, result);
  if (index_ && changed != 0) {
    if (result = index(); result != SQLITE_DONE) store_.fail_write(this, result);
  }
  finish_write(own);
  // Deleted meanwhile through another position block.
  return changed == 0 ? kNoCurrentRecord : kOk;
}

bool SqliteFile::same_indexed_text(std::int64_t seq, Bytes record) {
  const auto offset = static_cast<std::size_t>(definition_.text_offset);
  const auto length = static_cast<std::size_t>(definition_.text_length);
  if (record.size() < offset + length) return false;
  // The record's own row was just read by whoever updates it, so its page
  // is at hand; the index row may lie anywhere in the file.
  Running row(get_by_seq_.get());
  row.bind(1, seq);
  if (row.step() != SQLITE_ROW) return false;
  const std::span<const std::uint8_t> stored = row.blob(2);
  if (stored.size() < offset + length) return false;
  return std::equal(record.begin() + static_cast<std::ptrdiff_t>(offset),
                    record.begin() + static_cast<std::ptrdiff_t>(offset + length),
                    stored.begin() + static_cast<std::ptrdiff_t>(offset));
}

Status SqliteFile::update(std::int64_t seq, Bytes record) {
  // Most updates (a posting's among them) leave the indexed text as it
  // was, and its index row unread.
  const bool same_text = index_ && same_indexed_text(seq, record);
  return change(
      update_.get(),
      [&](Running& row) {
        row.bind(1, record);
        row.bind(2, seq);
      },
      [&] { return same_text ? SQLITE_DONE : index_->change(seq, record); });
}

Status SqliteFile::remove(std::int64_t seq) {
  return change(
      remove_.get(), [&](Running& row) { row.bind(1, seq); }, [&] { return index_->remove(seq); });
}

namespace {

// One figure of a PRAGMA on a file's schema, -1 when it cannot be read.
std::int64_t pragma_figure(sqlite3* db, const std::string& schema, const char* pragma) {
  int result = SQLITE_OK;
  Statement statement = prepare(db, "PRAGMA " + quoted(schema) + "." + pragma, result);
  if (!statement) return -1;
  Running row(statement.get());
  return row.step() == SQLITE_ROW ? row.integer(0) : -1;
}

// The count a counting statement gives, or SQLite's result when it fails.
int counted(Running& row, std::int64_t& records) {
  const int result = row.step();
  if (result != SQLITE_ROW) return result;
  records = row.integer(0);
  return SQLITE_OK;
}

}  // namespace

Status SqliteFile::give_back_free_pages() {
  if (store_.in_transaction()) return kTransactionError;
  const std::int64_t free_pages = pragma_figure(db_, schema, "freelist_count");
  const std::int64_t pages = pragma_figure(db_, schema, "page_count");
  if (free_pages < 0 || pages < 0) return kIoError;
  // A few free pages wait for the next records; a file mostly free is
  // written anew, compact, in a transaction of its own.
  constexpr std::int64_t kFewPages = 16;
  if (free_pages < kFewPages || 2 * free_pages < pages) return kOk;
  const int result = execute(db_, ("VACUUM " + quoted(schema)).c_str());
  return result == SQLITE_OK ? kOk : store_.failed(this, result);
}

Status SqliteFile::count(std::int64_t& records) {
  Running row(count_all_.get());
  const int result = counted(row, records);
  return result == SQLITE_OK ? kOk : read_failed(result);
}

Status SqliteFile::count(Bytes low, Bytes high, std::int64_t& records) {
  Running row(count_range_.get());
  row.bind(1, low);
  row.bind(2, high);
  const int result = counted(row, records);
  return result == SQLITE_OK ? kOk : read_failed(result);
}

namespace {

// A search's read transaction: a savepoint, which starts one outside a
// transaction and nests inside the caller's.
class ReadScope {
 public:
  explicit ReadScope(sqlite3* db) : db_(db), begun_(execute(db, "SAVEPOINT search") == SQLITE_OK) {}
  ~ReadScope() {
    if (begun_ && execute(db_, "RELEASE search") != SQLITE_OK) {
      execute(db_, "ROLLBACK TO search");
      execute(db_, "RELEASE search");
    }
  }
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;
  bool begun() const { return begun_; }

 private:
  sqlite3* db_;
  bool begun_;
};

// Rows held back until it is known whether they are handed on.
class KeptRows final : public RowSink {
 public:
  bool take(std::int64_t seq, Bytes key, Bytes record) override {
    rows_.push_back({seq, {key.begin(), key.end()}, {record.begin(), record.end()}});
    return true;
  }
  void hand_to(RowSink& sink) const {
    for (const auto& row : rows_) {
      if (!sink.take(row.seq, row.key, row.record)) return;
    }
  }

 private:
  struct Row {
    std::int64_t seq;
    std::vector<std::uint8_t> key, record;
  };
  std::vector<Row> rows_;
};

// Words too short for the index are mostly common: the records in key order
// are looked through for them first, this many at most, before every
// indexed text is.
constexpr std::size_t kShortWordsReadInOrder = 2000;

bool long_enough_for_index(const std::string& word) { return characters_of(word) >= kShortestIndexedWord; }

}  // namespace

Status SqliteFile::search(const Search& search, RowSink& sink) {
  const std::vector<std::string> words = fold_words(search.words);
  if (!words.empty() && definition_.text_length == 0) return kInvalidOperation;
  ReadScope scope(db_);
  if (!scope.begun()) return kIoError;
  if (words.empty() || !index_) return read_in_order(search, words, SIZE_MAX, sink);
  if (std::none_of(words.begin(), words.end(), long_enough_for_index) && !index_->remembers(words, writes_)) {
    KeptRows kept;
    bool complete = false;
    if (const Status status = read_in_order(search, words, kShortWordsReadInOrder, kept, &complete); status != kOk) {
      return status;
    }
    if (complete) {
      kept.hand_to(sink);
      return kOk;
    }
  }
  return index_->find(search, words, writes_, sink);
}

Status SqliteFile::read_in_order(const Search& search, std::span<const std::string> words, std::size_t most_read,
                                 RowSink& sink, bool* complete) {
  const LazyStatement& statement =
      search.backward ? (search.after ? before_key_ : back_from_key_) : (search.after ? after_key_ : from_key_);
  std::vector<std::uint8_t> from = search.from;
  // Backward from nowhere in particular: from past the greatest key there can be.
  if (search.backward && from.empty()) from.assign(static_cast<std::size_t>(definition_.key_length) + 1, 0xFF);
  const std::size_t most = words.empty() ? search.limit : most_read;
  Running row(statement.get());
  row.bind(1, from);
  row.bind(2, static_cast<std::int64_t>(std::min<std::size_t>(most, INT64_MAX)));
  std::size_t found = 0;
  std::size_t read = 0;
  for (; found < search.limit; ++read) {
    const int result = row.step();
    if (result == SQLITE_DONE) break;
    if (result != SQLITE_ROW) return kIoError;
    const Bytes key = row.type(1) == SQLITE_BLOB ? row.blob(1) : Bytes{};
    const Bytes record = row.type(2) == SQLITE_BLOB ? row.blob(2) : Bytes{};
    // A damaged record goes to the sink, which refuses it, unread.
    const bool whole = record.size() == static_cast<std::size_t>(definition_.record_length);
    if (whole && !words.empty() && !contains_every(indexed_text(definition_, record), words)) continue;
    ++found;
    if (!sink.take(row.integer(0), key, record)) break;
  }
  // Enough found, or every record there is read.
  if (complete != nullptr) *complete = found == search.limit || read < most_read;
  return kOk;
}

Status SqliteFile::index_text(int offset, int length, const IndexProgress& progress) {
  FileDefinition wanted = definition_;
  wanted.text_offset = offset;
  wanted.text_length = length;
  if (length < 1 || !sound_definition(wanted)) return kInvalidOperation;
  if (definition_.text_length > 0) {
    const bool same = definition_.text_offset == offset && definition_.text_length == length;
    return same ? (index_ ? kOk : kAccessDenied) : kInvalidOperation;
  }
  if (store_.in_transaction()) return kTransactionError;
  return build_text_index(wanted, progress);
}

Status SqliteFile::build_text_index(const FileDefinition& wanted, const IndexProgress& progress) {
  const auto read_only = [](int result) { return (result & 0xff) == SQLITE_READONLY; };
  const auto without_index = [&] {
    definition_ = wanted;
    return kAccessDenied;
  };
  if (sqlite3_db_readonly(db_, schema.c_str()) == 1) return without_index();
  int result = execute(db_, "BEGIN IMMEDIATE");
  if (read_only(result)) return without_index();
  if (result != SQLITE_OK) store_.fail_write(this, result);
  // Another station may have built it since this one opened the file.
  FileDefinition now;
  if (const Status status = read_schema_definition(db_, schema, now); status != kOk) {
    execute(db_, "ROLLBACK");
    return status;
  }
  if (now.text_length == 0) {
    now = wanted;
    result = create_text_index(db_, schema, now);
    TextIndex index(db_, schema, now);
    std::int64_t total = 0;
    if (result == SQLITE_OK && progress) {
      Running count(count_all_.get());
      result = counted(count, total);
    }
    if (result == SQLITE_OK) {
      Running row(from_key_.get());
      row.bind(1, Bytes{});
      row.bind(2, std::int64_t{-1});
      std::int64_t done = 0;
      while ((result = row.step()) == SQLITE_ROW) {
        if (progress) progress(++done, total);
        // A damaged record cannot be indexed; invdata check reports both.
        if (row.type(2) != SQLITE_BLOB || row.blob(2).size() != static_cast<std::size_t>(now.record_length)) continue;
        if (result = index.add(row.integer(0), row.blob(1), row.blob(2)); result != SQLITE_DONE) break;
      }
      if (result == SQLITE_DONE) result = SQLITE_OK;
    }
    if (read_only(result)) {
      execute(db_, "ROLLBACK");
      return without_index();
    }
    if (result != SQLITE_OK) store_.fail_write(this, result);
  }
  if (result = execute(db_, "COMMIT"); result != SQLITE_OK) store_.fail_write(this, result);
  if (now.text_offset != wanted.text_offset || now.text_length != wanted.text_length) return kInvalidOperation;
  definition_ = now;
  index_ = std::make_unique<TextIndex>(db_, schema, definition_);
  ++writes_;
  return kOk;
}

Status SqliteStore::open(const std::string& name, StoredFile*& file) {
  SqliteFile* attached = nullptr;
  if (const Status status = attach(files_.path(name), attached); status != kOk) return status;
  if (attached->name.empty()) attached->name = name;
  attached->in_use = true;
  file = attached;
  return kOk;
}

Status SqliteStore::attach_failed(Status status, platform::FailureCode code, const std::string& path,
                                  const std::string& reason) {
  last_failure_ = platform::Failure(code, path + ": " + reason);
  return status;
}

Status SqliteStore::attach(const std::string& path, SqliteFile*& file) {
  const platform::PathStatus status = platform::path_status(path);
  if (status.kind == platform::PathStatus::Kind::kMissing) {
    return attach_failed(kFileNotFound, platform::kFileNotFound, path, "No such file or directory");
  }
  if (status.kind == platform::PathStatus::Kind::kUnreadable) {
    return attach_failed(kIoError, platform::kAccessDenied, path, "cannot be looked at");
  }
  for (const auto& open_file : open_files_) {
    if (open_file->device == status.device && open_file->inode == status.inode) {
      file = open_file.get();
      return kOk;
    }
  }
  // SQLite attaches no file inside a transaction.
  if (in_transaction_) return kTransactionError;
  if (const Status probed = probe_data_file(path); probed != kOk) {
    return probed == kNotADataFile ? attach_failed(probed, platform::kBadFileFormat, path, "not a data file")
                                   : attach_failed(probed, platform::kIoError, path, "cannot be read");
  }

  int result = SQLITE_OK;
  std::string schema;
  if (!db_) {
    // The first file is the main database: a transaction over several
    // files commits as a set only when the main database is a named file.
    db_ = open_connection(path, SQLITE_OPEN_READWRITE, result);
    if (!db_) {
      return attach_failed((result & 0xff) == SQLITE_CANTOPEN ? kFileNotFound : kIoError, platform::kIoError, path,
                           sqlite3_errstr(result));
    }
    sqlite3_busy_handler(db_.get(), on_busy, this);
    schema = "main";
  } else {
    schema = "f" + std::to_string(next_schema_++);
    Statement statement = prepare(db_.get(), "ATTACH DATABASE ?1 AS " + quoted(schema), result);
    if (!statement) return attach_failed(kIoError, platform::kIoError, path, sqlite3_errmsg(db_.get()));
    sqlite3_bind_text(statement.get(), 1, path.c_str(), -1, SQLITE_TRANSIENT);
    result = sqlite3_step(statement.get());
    if (result != SQLITE_DONE) {
      return attach_failed((result & 0xff) == SQLITE_CANTOPEN ? kFileNotFound : kIoError, platform::kIoError, path,
                           sqlite3_errmsg(db_.get()));
    }
  }

  auto attached = std::make_unique<SqliteFile>(*this, db_.get());
  attached->schema = schema;
  attached->path = path;
  attached->device = status.device;
  attached->inode = status.inode;
  if (const Status status_code = attached->configure(); status_code != kOk) {
    const std::string reason = status_code == kNotADataFile ? "not a data file" : sqlite3_errmsg(db_.get());
    discard(std::move(attached));
    return attach_failed(status_code, status_code == kNotADataFile ? platform::kBadFileFormat : platform::kIoError,
                         path, reason);
  }
  file = attached.get();
  open_files_.push_back(std::move(attached));
  return kOk;
}

void SqliteStore::release(StoredFile& file) {
  static_cast<SqliteFile&>(file).in_use = false;
  release_unused();
}

void SqliteStore::discard(std::unique_ptr<SqliteFile> file) {
  const std::string schema = file->schema;
  file.reset();  // its statements go before the schema
  if (schema == "main") {
    db_.reset();
  } else {
    execute(db_.get(), ("DETACH DATABASE " + quoted(schema)).c_str());
  }
}

void SqliteStore::release_unused() {
  // A file closed inside a transaction stays attached until it ends.
  if (in_transaction_) return;
  const bool any_in_use =
      std::any_of(open_files_.begin(), open_files_.end(), [](const auto& file) { return file->in_use; });
  if (!any_in_use) {
    open_files_.clear();
    db_.reset();
    return;
  }
  // The main database cannot be detached; it stays until every file is closed.
  for (auto it = open_files_.begin(); it != open_files_.end();) {
    if (!(*it)->in_use && (*it)->schema != "main") {
      discard(std::move(*it));
      it = open_files_.erase(it);
    } else {
      ++it;
    }
  }
}

void SqliteStore::shut_down() {
  if (db_ && sqlite3_get_autocommit(db_.get()) == 0) execute(db_.get(), "ROLLBACK");
  in_transaction_ = false;
  open_files_.clear();
  db_.reset();
}

const SqliteFile& SqliteStore::file_that_failed(const SqliteFile* file) const {
  if (file != nullptr) return *file;
  // A commit or a begin spans every file: the one whose last operation
  // failed in the system is the one to name.
  for (const auto& open_file : open_files_) {
    if (last_system_error(db_.get(), open_file->schema) != 0) return *open_file;
  }
  return *open_files_.front();
}

void SqliteStore::fail_write(const SqliteFile* file, int result) {
  const SqliteFile& written = file_that_failed(file);
  const std::string path = written.path;
  const platform::FailureCode code = failure_code_of(db_.get(), result, path, written.schema);
  const std::string message = path + ": " + refusal_reason(db_.get(), written.schema);
  // A transaction that cannot be finished is undone in every file, the
  // caller's as well as one a single write began for itself.
  if (sqlite3_get_autocommit(db_.get()) == 0) execute(db_.get(), "ROLLBACK");
  for (const auto& open_file : open_files_) open_file->forget_searches();
  if (in_transaction_) {
    in_transaction_ = false;
    release_unused();
  }
  throw platform::Failure(code, message);
}

Status SqliteStore::failed(const SqliteFile* file, int result) {
  const SqliteFile& meant = file_that_failed(file);
  const bool locked = (result & 0xff) == SQLITE_BUSY;
  last_failure_ =
      platform::Failure(locked ? platform::kAccessDenied : failure_code_of(db_.get(), result, meant.path, meant.schema),
                        meant.path + ": " + refusal_reason(db_.get(), meant.schema));
  return locked ? kFileLocked : kIoError;
}

int SqliteStore::on_busy(void* context, int tries) {
  auto& store = *static_cast<SqliteStore*>(context);
  if (!store.waiting_) {
    // A process that cannot make the lock file only goes unseen.
    try {
      store.waiting_ = store.files_.try_lock(kWaitingLockFile, platform::LockMode::kShared);
    } catch (const platform::Failure&) {
    }
  }
  const auto now = std::chrono::steady_clock::now();
  if (tries == 0) store.wait_started_ = now;
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - store.wait_started_);
  if (store.waits_ != nullptr && !store.waits_->keep_waiting(waited)) return 0;
  const int pause = busy_pause(tries);
  if (pause < 0) return 0;
  sqlite3_sleep(pause);
  return 1;
}

bool SqliteStore::others_waiting() {
  try {
    return files_.try_lock(kWaitingLockFile, platform::LockMode::kExclusive) == nullptr;
  } catch (const platform::Failure&) {
    return false;
  }
}

void SqliteStore::let_others_in() {
  // The one waiting has the files once its call is over; most of the wait
  // is its next look at the lock.
  constexpr int kLongestTurn = 200;
  for (int waited = 0; waited < kLongestTurn && others_waiting(); ++waited) sqlite3_sleep(1);
}

Status SqliteStore::begin() {
  if (in_transaction_) return kTransactionError;
  if (db_) {
    // Takes the write lock of every open file at once, waiting for another
    // process's, so that no two writers ever wait for each other.
    const int result = execute(db_.get(), "BEGIN IMMEDIATE");
    if (result != SQLITE_OK) return failed(nullptr, result);
    if (hold_changed_pages_) set_cache_size(kWriteCacheKib);
  }
  in_transaction_ = true;
  return kOk;
}

void SqliteStore::set_cache_size(int kib) {
  write_cache_ = kib == kWriteCacheKib;
  for (const auto& file : open_files_) {
    execute(db_.get(), ("PRAGMA " + quoted(file->schema) + ".cache_size=-" + std::to_string(kib)).c_str());
  }
}

Status SqliteStore::commit() {
  if (!in_transaction_) return kTransactionError;
  if (db_ && sqlite3_get_autocommit(db_.get()) == 0) {
    const int result = execute(db_.get(), "COMMIT");
    if ((result & 0xff) == SQLITE_BUSY) {
      // Readers of another process kept the files past the wait: the
      // transaction is undone rather than left holding the lock.
      const Status status = failed(nullptr, result);
      roll_back();
      return status;
    }
    if (result != SQLITE_OK) fail_write(nullptr, result);
    if (write_cache_) set_cache_size(kReadCacheKib);
  }
  in_transaction_ = false;
  release_unused();
  return kOk;
}

Status SqliteStore::roll_back() {
  if (!in_transaction_) return kTransactionError;
  in_transaction_ = false;
  for (const auto& open_file : open_files_) open_file->forget_searches();
  if (db_ && sqlite3_get_autocommit(db_.get()) == 0) {
    const int result = execute(db_.get(), "ROLLBACK");
    if (result != SQLITE_OK) {
      const SqliteFile& first = *open_files_.front();
      throw platform::Failure(failure_code_of(db_.get(), result, first.path, first.schema),
                              first.path + ": " + refusal_reason(db_.get(), first.schema));
    }
    if (write_cache_) set_cache_size(kReadCacheKib);
  }
  release_unused();
  return kOk;
}

Status SqliteStore::copy_files(const std::string& directory) {
  std::vector<FileCopy> copies;
  for (const auto& file : open_files_) {
    if (file->in_use) copies.push_back({file->path, directory + "/" + file->name});
  }
  return copy_at_one_moment(copies);
}

}  // namespace

std::unique_ptr<Store> make_sqlite_store(platform::FileSystem& files) { return std::make_unique<SqliteStore>(files); }

}  // namespace inv::recman
