#include "recman/postgres_store.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/failure.h"
#include "platform/file_ops.h"
#include "recman/check.h"
#include "recman/postgres_support.h"
#include "recman/sqlite_store.h"
#include "recman/text_search.h"

namespace inv::recman {
namespace {

// The first half of the write lock's advisory key: "INVD".
constexpr std::int32_t kLockSpace = 0x494E5644;
// The first half of the key that stations waiting for the write lock hold
// shared while they wait: "INVW".
constexpr std::int32_t kWaitSpace = 0x494E5657;
// The version of the tables' shape, kept in every row of files.
constexpr int kFormatVersion = 1;
// Identifiers longer than this are cut by the server, so two schema names
// alike in their first 63 bytes would name one schema.
constexpr std::size_t kLongestIdentifier = 63;

// The second half of the write lock's key: the schema name, hashed.
std::int32_t lock_key_of(std::string_view schema) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : schema) hash = (hash ^ c) * 16777619u;
  return static_cast<std::int32_t>(hash);
}

// The name a data file has in the database: the base name of its path.
// Only printable ASCII, so that it is a sound text for any server encoding.
bool database_name_of(const std::string& path, std::string& name) {
  const auto slash = path.rfind('/');
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

enum StatementKind {
  kFindFirst,
  kFindEqual,
  kFindGreaterOrEqual,
  kFindLessOrEqual,
  kReadAfter,
  kReadBySeq,
  kCountAll,
  kCountRange,
  // The writes inside a transaction, which holds the write lock already,
  // and alone, when each takes it for itself.
  kInsertRecord,
  kUpdateRecord,
  kRemoveRecord,
  kInsertAlone,
  kUpdateAlone,
  kRemoveAlone,
  kStatementKinds
};

// Takes the business's write lock for the transaction if no other station
// has it: true or false.
std::string try_lock_query(std::int32_t key) {
  return "SELECT pg_catalog.pg_try_advisory_xact_lock(" + std::to_string(kLockSpace) + ", " + std::to_string(key) + ")";
}

std::string wait_mark_query(const char* function, std::int32_t key) {
  return std::string("SELECT pg_catalog.") + function + "(" + std::to_string(kWaitSpace) + ", " + std::to_string(key) +
         ")";
}

class PostgresStore;

class PostgresFile final : public StoredFile {
 public:
  PostgresFile(PostgresStore& store, std::string name, std::int64_t id, const FileDefinition& definition,
               std::string table)
      : name_(std::move(name)), id_(id), definition_(definition), table_(std::move(table)), store_(store) {}

  const FileDefinition& definition() const override { return definition_; }
  Status find(Find which, Bytes key, RowSink& sink) override;
  Status read(std::int64_t seq, RowSink& sink) override;
  Status read_after(Bytes key, std::int64_t seq, std::size_t count, RowSink& sink) override;
  Status insert(Bytes key, Bytes record, std::int64_t& seq) override;
  Status update(std::int64_t seq, Bytes record) override;
  Status remove(std::int64_t seq) override;
  Status count(std::int64_t& records) override;
  Status count(Bytes low, Bytes high, std::int64_t& records) override;
  Status give_back_free_pages() override;
  Status search(const Search& search, RowSink& sink) override;
  Status index_text(int offset, int length, const IndexProgress& progress) override;

  const std::string& name() const { return name_; }
  const std::string& table() const { return table_; }
  std::int64_t id() const { return id_; }
  bool in_use = false;

 private:
  // Runs one of the file's statements, preparing it first when this is its
  // first run; a failure throws.
  pg::Result run(StatementKind kind, const pg::Parameters& parameters);
  // Runs a write of that kind: inside a transaction at once, alone under
  // the write lock it takes for itself, waiting for another station's while
  // the watcher says so. The new record's sequence or the records changed
  // (0 when none), or false when the wait was given up.
  bool write(StatementKind kind, const pg::Parameters& parameters, std::int64_t& outcome);
  std::string sql_of(StatementKind kind) const;
  // A write's statement as one that gives whether it had the lock, then
  // what it wrote.
  std::string alone(const std::string& written, const std::string& outcome) const;

  std::string name_;
  std::int64_t id_;
  FileDefinition definition_;
  std::string table_;  // the quoted schema and table
  PostgresStore& store_;
  std::array<std::string, kStatementKinds> prepared_;  // names, empty until prepared
};

class PostgresStore final : public Store {
  friend class PostgresFile;

 public:
  explicit PostgresStore(ServerLocation location)
      : location_(std::move(location)), lock_key_(lock_key_of(location_.schema)) {}
  ~PostgresStore() override { shut_down(); }

  Status open(const std::string& name, StoredFile*& file) override;
  Status create(const std::string& name, const FileDefinition& definition) override;
  Status read_definition(const std::string& name, FileDefinition& definition) override;
  FileReport check(const std::string& name, const CheckProgress& progress) override;
  void release(StoredFile& file) override;
  Status begin() override;
  Status commit() override;
  Status roll_back() override;
  Status copy_files(const std::string& directory) override;
  bool keeps_settings() const override { return true; }
  Status read_setting(const std::string& name, std::optional<std::string>& text) override;
  Status change_setting(const std::string& name, const std::function<std::optional<std::string>()>& change) override;
  bool others_waiting() override;
  void let_others_in() override;
  // A call waits here, between tries of the lock, and leaves nothing to take
  // back after it.
  void call_over() override {}
  // The server keeps the pages of every transaction in its own buffers and
  // writes them as it sees fit.
  void hold_changed_pages(bool) override {}
  void watch_lock_waits(LockWaits& waits) override { waits_ = &waits; }
  const platform::Failure& last_failure() const override { return last_failure_; }
  void shut_down() override;

  // Runs `try_once` until it says it had the write lock, waiting between
  // tries while the watcher says so: true, or false when the wait was given
  // up (the failure is then kept). While it waits, other stations see it
  // waiting.
  bool under_write_lock(const std::function<bool()>& try_once);
  bool in_transaction() const { return in_transaction_; }
  std::int32_t lock_key() const { return lock_key_; }
  // Prepares a statement under a new name; a failure throws.
  std::string prepare(const std::string& sql, const pg::Parameters& types, const std::string& about);
  // Runs a prepared statement with binary results; a failure throws.
  pg::Result run_prepared(const std::string& statement, const pg::Parameters& parameters, const std::string& about);
  // Runs SQL with binary results; a failure throws.
  pg::Result run(const std::string& sql, const pg::Parameters& parameters, const std::string& about);

 private:
  // Keeps the failure of an open that failed; returns its status.
  Status open_failed(Status status, const std::string& name, const std::string& reason);
  PGconn* connection();
  // Throws the failure of a result, after undoing the transaction it ended.
  [[noreturn]] void fail(const PGresult* result, const std::string& about);
  pg::Result checked(pg::Result result, const std::string& about);
  void release_unused();
  std::string schema() { return pg::quoted(connection(), location_.schema); }
  Status read_file(const std::string& name, std::unique_ptr<PostgresFile>& file);
  // Inside a transaction that holds the write lock: makes the schema and
  // the table of the files' definitions, or of the settings, when missing.
  void make_schema();
  void make_settings_table();
  // Inside a transaction: gives a records table its text column, filled
  // from its records, and the trigram index over it where the server has
  // pg_trgm.
  // Told of every record given its text, when there is `progress`.
  void add_text_column(const std::string& table, const std::string& index, const FileDefinition& definition,
                       const std::string& about, const IndexProgress& progress = {});
  // Writes the settings kept into `directory` as files, from the snapshot of
  // the reader's transaction.
  void copy_settings(PGconn* reader, const std::string& directory);
  bool schema_has(const std::string& object);

  ServerLocation location_;
  const std::int32_t lock_key_;
  pg::Connection connection_;
  bool in_transaction_ = false;
  LockWaits* waits_ = nullptr;
  platform::Failure last_failure_{platform::kIoError};
  std::uint64_t statements_ = 0;
  std::vector<std::unique_ptr<PostgresFile>> open_files_;
};

// Gives the rows of a (seq, key, data) result to the sink.
void deliver(const PGresult* result, RowSink& sink) {
  for (int row = 0; row < PQntuples(result); ++row) {
    if (!sink.take(pg::integer_at(result, row, 0), pg::bytes_at(result, row, 1), pg::bytes_at(result, row, 2))) {
      return;
    }
  }
}

std::string PostgresFile::sql_of(StatementKind kind) const {
  const bool duplicates = definition_.duplicates;
  const std::string select = "SELECT seq, key, data FROM " + table_;
  const std::string order = duplicates ? " ORDER BY key, seq" : " ORDER BY key";
  const std::string set_data = definition_.text_length > 0 ? "data = $2, text = $3" : "data = $2";
  switch (kind) {
    case kFindFirst: return select + order + " LIMIT 1";
    case kFindEqual: return select + " WHERE key = $1" + order + " LIMIT 1";
    case kFindGreaterOrEqual: return select + " WHERE key >= $1" + order + " LIMIT 1";
    case kFindLessOrEqual:
      return select + " WHERE key <= $1 ORDER BY key DESC" + (duplicates ? ", seq DESC" : "") + " LIMIT 1";
    case kReadAfter:
      // The row comparison walks the (key, seq) index from its place.
      return duplicates ? select + " WHERE (key, seq) > ($1, $2)" + order + " LIMIT $3"
                        : select + " WHERE key > $1" + order + " LIMIT $3";
    case kReadBySeq: return select + " WHERE seq = $1";
    case kCountAll: return "SELECT count(*) FROM " + table_;
    case kCountRange: return "SELECT count(*) FROM " + table_ + " WHERE key >= $1 AND key <= $2";
    // A refused duplicate would end the whole transaction as an error.
    case kInsertRecord:
    case kInsertAlone: {
      const bool text = definition_.text_length > 0;
      const std::string values = text ? "$1, $2, $3" : "$1, $2";
      const std::string insert =
          "INSERT INTO " + table_ + (text ? "(key, data, text) " : "(key, data) ") +
          (kind == kInsertAlone ? "SELECT " + values + " FROM lock WHERE got" : "VALUES (" + values + ")") +
          (duplicates ? "" : " ON CONFLICT DO NOTHING") + " RETURNING seq";
      return kind == kInsertAlone ? alone(insert, "SELECT seq FROM written")
                                  : "WITH written AS (" + insert + ") SELECT true, (SELECT seq FROM written)";
    }
    case kUpdateRecord:
      return "WITH written AS (UPDATE " + table_ + " SET " + set_data +
             " WHERE seq = $1 RETURNING 1) SELECT true, (SELECT count(*) FROM written)";
    case kUpdateAlone:
      return alone("UPDATE " + table_ + " SET " + set_data + " FROM lock WHERE got AND seq = $1 RETURNING 1",
                   "SELECT count(*) FROM written");
    case kRemoveRecord:
      return "WITH written AS (DELETE FROM " + table_ +
             " WHERE seq = $1 RETURNING 1) SELECT true, (SELECT count(*) FROM written)";
    case kRemoveAlone:
      return alone("DELETE FROM " + table_ + " USING lock WHERE got AND seq = $1 RETURNING 1",
                   "SELECT count(*) FROM written");
    case kStatementKinds: break;
  }
  return {};
}

std::string PostgresFile::alone(const std::string& written, const std::string& outcome) const {
  // A write alone is a transaction of its own, which holds the lock it takes
  // until the statement ends. The lock comes first: the write reads it.
  return "WITH lock AS MATERIALIZED (" + try_lock_query(store_.lock_key()) + " AS got), written AS (" + written +
         ") SELECT (SELECT got FROM lock), (" + outcome + ")";
}

bool PostgresFile::write(StatementKind kind, const pg::Parameters& parameters, std::int64_t& outcome) {
  const StatementKind statement =
      store_.in_transaction() ? kind : static_cast<StatementKind>(kind + (kInsertAlone - kInsertRecord));
  return store_.under_write_lock([&] {
    const pg::Result result = run(statement, parameters);
    if (!pg::boolean_at(result.get(), 0, 0)) return false;
    outcome = PQgetisnull(result.get(), 0, 1) ? 0 : pg::integer_at(result.get(), 0, 1);
    return true;
  });
}

pg::Result PostgresFile::run(StatementKind kind, const pg::Parameters& parameters) {
  std::string& statement = prepared_[kind];
  if (statement.empty()) statement = store_.prepare(sql_of(kind), parameters, name_);
  return store_.run_prepared(statement, parameters, name_);
}

Status PostgresFile::find(Find which, Bytes key, RowSink& sink) {
  pg::Parameters parameters;
  StatementKind kind = kFindFirst;
  switch (which) {
    case Find::kFirst: break;
    case Find::kEqual: kind = kFindEqual; break;
    case Find::kGreaterOrEqual: kind = kFindGreaterOrEqual; break;
    case Find::kLessOrEqual: kind = kFindLessOrEqual; break;
  }
  if (which != Find::kFirst) parameters.bytes(key);
  const pg::Result result = run(kind, parameters);
  if (PQntuples(result.get()) == 0) return kEndOfFile;
  deliver(result.get(), sink);
  return kOk;
}

Status PostgresFile::read_after(Bytes key, std::int64_t seq, std::size_t count, RowSink& sink) {
  pg::Parameters parameters;
  parameters.bytes(key).integer(seq).integer(static_cast<std::int64_t>(count));
  deliver(run(kReadAfter, parameters).get(), sink);
  return kOk;
}

Status PostgresFile::read(std::int64_t seq, RowSink& sink) {
  // Inside a write transaction no other station can change the record until
  // it ends: every write of every station takes the business's write lock.
  pg::Parameters parameters;
  parameters.integer(seq);
  const pg::Result result = run(kReadBySeq, parameters);
  if (PQntuples(result.get()) == 0) return kEndOfFile;
  deliver(result.get(), sink);
  return kOk;
}

Status PostgresFile::insert(Bytes key, Bytes record, std::int64_t& seq) {
  pg::Parameters parameters;
  parameters.bytes(key).bytes(record);
  const std::string text = indexed_text(definition_, record);
  if (definition_.text_length > 0) parameters.text(text);
  std::int64_t inserted = 0;
  if (!write(kInsertRecord, parameters, inserted)) return kFileLocked;
  if (inserted == 0) return kDuplicateKey;
  seq = inserted;
  return kOk;
}

Status PostgresFile::update(std::int64_t seq, Bytes record) {
  pg::Parameters parameters;
  parameters.integer(seq).bytes(record);
  const std::string text = indexed_text(definition_, record);
  if (definition_.text_length > 0) parameters.text(text);
  std::int64_t changed = 0;
  if (!write(kUpdateRecord, parameters, changed)) return kFileLocked;
  return changed == 0 ? kNoCurrentRecord : kOk;
}

Status PostgresFile::remove(std::int64_t seq) {
  pg::Parameters parameters;
  parameters.integer(seq);
  std::int64_t changed = 0;
  if (!write(kRemoveRecord, parameters, changed)) return kFileLocked;
  return changed == 0 ? kNoCurrentRecord : kOk;
}

Status PostgresFile::count(std::int64_t& records) {
  records = pg::integer_at(run(kCountAll, {}).get(), 0, 0);
  return kOk;
}

Status PostgresFile::count(Bytes low, Bytes high, std::int64_t& records) {
  pg::Parameters parameters;
  parameters.bytes(low).bytes(high);
  records = pg::integer_at(run(kCountRange, parameters).get(), 0, 0);
  return kOk;
}

Status PostgresFile::give_back_free_pages() {
  if (store_.in_transaction()) return kTransactionError;
  // A plain VACUUM: the free room goes to the records written next, the
  // empty pages at the end go back to the file system, and other stations
  // go on reading and writing the file meanwhile.
  store_.run("VACUUM " + table_, {}, name_);
  return kOk;
}

Status PostgresFile::search(const Search& search, RowSink& sink) {
  const std::vector<std::string> words = fold_words(search.words);
  if (!words.empty() && definition_.text_length == 0) return kInvalidOperation;
  pg::Parameters parameters;
  std::string where;
  if (!search.from.empty() || !search.backward) {
    parameters.bytes(search.from);
    where = std::string(" WHERE key ") + (search.backward ? (search.after ? "<" : "<=") : (search.after ? ">" : ">=")) +
            " $1";
  }
  // Each word anywhere in the folded text, found through the trigram index
  // where there is one; a word's own % _ and \ stand for themselves.
  std::vector<std::string> patterns;
  patterns.reserve(words.size());
  for (const std::string& word : words) {
    std::string pattern = "%";
    for (char c : word) {
      if (c == '%' || c == '_' || c == '\\') pattern += '\\';
      pattern += c;
    }
    patterns.push_back(pattern + "%");
  }
  for (const std::string& pattern : patterns) {
    parameters.text(pattern);
    where += (where.empty() ? " WHERE" : " AND") + std::string(" text LIKE $") + std::to_string(parameters.count());
  }
  const bool duplicates = definition_.duplicates;
  const std::string order = search.backward ? (duplicates ? " ORDER BY key DESC, seq DESC" : " ORDER BY key DESC")
                                            : (duplicates ? " ORDER BY key, seq" : " ORDER BY key");
  parameters.integer(static_cast<std::int64_t>(std::min<std::size_t>(search.limit, INT64_MAX)));
  const pg::Result rows = store_.run(
      "SELECT seq, key, data FROM " + table_ + where + order + " LIMIT $" + std::to_string(parameters.count()),
      parameters, name_);
  deliver(rows.get(), sink);
  return kOk;
}

Status PostgresFile::index_text(int offset, int length, const IndexProgress& progress) {
  FileDefinition wanted = definition_;
  wanted.text_offset = offset;
  wanted.text_length = length;
  if (length < 1 || !sound_definition(wanted)) return kInvalidOperation;
  if (definition_.text_length > 0) {
    return definition_.text_offset == offset && definition_.text_length == length ? kOk : kInvalidOperation;
  }
  if (store_.in_transaction()) return kTransactionError;
  if (const Status begun = store_.begin(); begun != kOk) return begun;
  // Another station may have built it since this one opened the file.
  pg::Parameters file;
  file.integer(id_);
  const pg::Result now = store_.run(
      "SELECT text_offset::bigint, text_length::bigint FROM " + store_.schema() + ".files WHERE id = $1", file, name_);
  if (PQntuples(now.get()) == 0) {
    store_.roll_back();
    return kNotADataFile;
  }
  if (pg::integer_at(now.get(), 0, 1) == 0) {
    store_.add_text_column(table_, "records_" + std::to_string(id_) + "_text", wanted, name_, progress);
    pg::Parameters stretch;
    stretch.integer(offset).integer(length).integer(id_);
    store_.run("UPDATE " + store_.schema() + ".files SET text_offset = $1, text_length = $2 WHERE id = $3", stretch,
               name_);
  } else if (pg::integer_at(now.get(), 0, 0) != offset || pg::integer_at(now.get(), 0, 1) != length) {
    store_.roll_back();
    return kInvalidOperation;
  }
  store_.commit();
  definition_ = wanted;
  // The writes name the text column from now on.
  prepared_.fill({});
  return kOk;
}

void PostgresStore::add_text_column(const std::string& table, const std::string& index,
                                    const FileDefinition& definition, const std::string& about,
                                    const IndexProgress& progress) {
  run("ALTER TABLE " + table + " ADD COLUMN text text NOT NULL DEFAULT ''", {}, about);
  constexpr std::int64_t kBatch = 10'000;
  const std::int64_t total = progress ? pg::integer_at(run("SELECT count(*) FROM " + table, {}, about).get(), 0, 0) : 0;
  std::int64_t done = 0;
  for (std::int64_t after = 0;;) {
    pg::Parameters batch;
    batch.integer(after).integer(kBatch);
    const pg::Result rows =
        run("SELECT seq, data FROM " + table + " WHERE seq > $1 ORDER BY seq LIMIT $2", batch, about);
    const int count = PQntuples(rows.get());
    for (int row = 0; row < count; ++row) {
      after = pg::integer_at(rows.get(), row, 0);
      if (progress) progress(++done, total);
      const Bytes data = pg::bytes_at(rows.get(), row, 1);
      // A damaged record cannot be indexed; invdata check reports it.
      if (data.size() != static_cast<std::size_t>(definition.record_length)) continue;
      const std::string text = indexed_text(definition, data);
      pg::Parameters record;
      record.integer(after).text(text);
      run("UPDATE " + table + " SET text = $2 WHERE seq = $1", record, about);
    }
    if (count < kBatch) break;
  }
  // The trigram operator class lives in the schema pg_trgm was made in; a
  // server without it searches by reading the texts.
  run("SAVEPOINT trigrams", {}, about);
  pg::Result made(PQexec(connection(), "CREATE EXTENSION IF NOT EXISTS pg_trgm SCHEMA public"));
  if (!pg::succeeded(made.get())) {
    run("ROLLBACK TO SAVEPOINT trigrams", {}, about);
  }
  run("RELEASE SAVEPOINT trigrams", {}, about);
  const pg::Result where =
      run("SELECT n.nspname FROM pg_catalog.pg_extension e JOIN pg_catalog.pg_namespace n ON n.oid = e.extnamespace "
          "WHERE e.extname = 'pg_trgm'",
          {}, about);
  if (PQntuples(where.get()) == 0) return;
  run("CREATE INDEX " + pg::quoted(connection(), index) + " ON " + table + " USING gin (text " +
          pg::quoted(connection(), pg::string_at(where.get(), 0, 0)) + ".gin_trgm_ops)",
      {}, about);
}

PGconn* PostgresStore::connection() {
  if (connection_) {
    if (PQstatus(connection_.get()) == CONNECTION_OK) return connection_.get();
    fail(nullptr, "database");
  }
  if (location_.schema.empty() || location_.schema.size() > kLongestIdentifier) {
    throw platform::Failure(platform::kIoError, "database: the schema name must have 1 to 63 bytes");
  }
  connection_ = pg::connect(location_.connection);
  return connection_.get();
}

void PostgresStore::fail(const PGresult* result, const std::string& about) {
  PGconn* raw = connection_.get();
  const platform::FailureCode code = raw != nullptr ? pg::failure_code_of(raw, result) : platform::kDeviceFault;
  const std::string reason = raw != nullptr ? pg::reason_of(raw, result) : "no connection";
  if (raw != nullptr && PQstatus(raw) != CONNECTION_OK) {
    // A transaction the server lost is undone there. The connection stays
    // broken, so that every later call fails too.
    in_transaction_ = false;
  } else if (in_transaction_) {
    // An error ends the transaction on the server: it is undone in every file.
    PQclear(PQexec(raw, "ROLLBACK"));
    in_transaction_ = false;
    release_unused();
  }
  throw platform::Failure(code, about + ": " + reason);
}

pg::Result PostgresStore::checked(pg::Result result, const std::string& about) {
  if (!pg::succeeded(result.get())) fail(result.get(), about);
  return result;
}

std::string PostgresStore::prepare(const std::string& sql, const pg::Parameters& types, const std::string& about) {
  PGconn* raw = connection();
  std::string name = "s" + std::to_string(++statements_);
  checked(pg::Result(PQprepare(raw, name.c_str(), sql.c_str(), types.count(), types.types())), about);
  return name;
}

pg::Result PostgresStore::run_prepared(const std::string& statement, const pg::Parameters& parameters,
                                       const std::string& about) {
  PGconn* raw = connection();
  return checked(pg::Result(PQexecPrepared(raw, statement.c_str(), parameters.count(), parameters.values(),
                                           parameters.lengths(), parameters.formats(), 1)),
                 about);
}

pg::Result PostgresStore::run(const std::string& sql, const pg::Parameters& parameters, const std::string& about) {
  PGconn* raw = connection();
  return checked(pg::Result(PQexecParams(raw, sql.c_str(), parameters.count(), parameters.types(), parameters.values(),
                                         parameters.lengths(), parameters.formats(), 1)),
                 about);
}

bool PostgresStore::schema_has(const std::string& object) {
  pg::Parameters parameters;
  const std::string qualified = schema() + "." + object;
  parameters.text(qualified);
  const pg::Result found = run("SELECT pg_catalog.to_regclass($1) IS NOT NULL", parameters, "database");
  return pg::boolean_at(found.get(), 0, 0);
}

Status PostgresStore::read_file(const std::string& name, std::unique_ptr<PostgresFile>& file) {
  const std::string quoted_schema = schema();
  {
    pg::Parameters parameters;
    parameters.text(location_.schema);
    const pg::Result found = run("SELECT pg_catalog.to_regclass(pg_catalog.quote_ident($1) || '.files') IS NOT NULL",
                                 parameters, "database");
    if (!pg::boolean_at(found.get(), 0, 0)) return kFileNotFound;
  }
  // The definition, the records table's columns, and whether a file
  // without duplicates has the unique index that keeps it so.
  const std::string table = "pg_catalog.to_regclass(pg_catalog.quote_ident($2) || '.records_' || f.id)";
  const std::string sql =
      "SELECT f.id::bigint, f.record_length::bigint, f.key_offset::bigint, f.key_length::bigint, f.duplicates, "
      "f.format_version::bigint, "
      "(SELECT pg_catalog.string_agg(a.attname || ' ' || pg_catalog.format_type(a.atttypid, NULL), ',' ORDER BY "
      "a.attnum) FROM pg_catalog.pg_attribute a WHERE a.attrelid = " +
      table +
      " AND a.attnum > 0 AND NOT a.attisdropped), "
      // Catalog columns only: a function of the catalog such as
      // pg_get_indexdef could meet another schema's index as it is dropped.
      "f.duplicates OR EXISTS (SELECT FROM pg_catalog.pg_index i JOIN pg_catalog.pg_attribute k ON k.attrelid = "
      "i.indrelid AND k.attnum = i.indkey[0] WHERE i.indrelid = " +
      table +
      " AND i.indisunique AND i.indisvalid AND i.indpred IS NULL AND i.indexprs IS NULL AND i.indnatts = 1 AND "
      "k.attname = 'key') "
      ", f.text_offset::bigint, f.text_length::bigint FROM " +
      quoted_schema + ".files f WHERE f.name = $1";
  pg::Parameters parameters;
  parameters.text(name).text(location_.schema);
  const pg::Result result = run(sql, parameters, name);
  if (PQntuples(result.get()) == 0) return kFileNotFound;
  const PGresult* row = result.get();
  const auto in_range = [&](int column, std::int64_t low, std::int64_t high) {
    const std::int64_t value = pg::integer_at(row, 0, column);
    return value >= low && value <= high;
  };
  if (!in_range(1, 1, kLongestRecord) || !in_range(2, 0, kLongestRecord) || !in_range(3, 1, kLongestKey) ||
      pg::integer_at(row, 0, 5) != kFormatVersion) {
    return kNotADataFile;
  }
  FileDefinition definition;
  definition.record_length = static_cast<int>(pg::integer_at(row, 0, 1));
  definition.key_offset = static_cast<int>(pg::integer_at(row, 0, 2));
  definition.key_length = static_cast<int>(pg::integer_at(row, 0, 3));
  definition.duplicates = pg::boolean_at(row, 0, 4);
  if (!in_range(8, 0, kLongestRecord) || !in_range(9, 0, kLongestRecord)) return kNotADataFile;
  definition.text_offset = static_cast<int>(pg::integer_at(row, 0, 8));
  definition.text_length = static_cast<int>(pg::integer_at(row, 0, 9));
  const std::string_view shape =
      definition.text_length > 0 ? "seq bigint,key bytea,data bytea,text text" : "seq bigint,key bytea,data bytea";
  if (!sound_definition(definition) || pg::string_at(row, 0, 6) != shape || !pg::boolean_at(row, 0, 7)) {
    return kNotADataFile;
  }
  const std::int64_t id = pg::integer_at(row, 0, 0);
  file = std::make_unique<PostgresFile>(
      *this, name, id, definition, quoted_schema + "." + pg::quoted(connection(), "records_" + std::to_string(id)));
  return kOk;
}

void PostgresStore::make_schema() {
  pg::Parameters parameters;
  parameters.text(location_.schema);
  const pg::Result found =
      run("SELECT EXISTS (SELECT FROM pg_catalog.pg_namespace WHERE nspname = $1)", parameters, "database");
  if (!pg::boolean_at(found.get(), 0, 0)) run("CREATE SCHEMA " + schema(), {}, "database");
}

void PostgresStore::make_settings_table() {
  make_schema();
  if (!schema_has("settings")) {
    run("CREATE TABLE " + schema() + ".settings(name text PRIMARY KEY, text bytea NOT NULL)", {}, "database");
  }
}

Status PostgresStore::read_setting(const std::string& name, std::optional<std::string>& text) {
  text.reset();
  if (!schema_has("settings")) return kOk;
  pg::Parameters parameters;
  parameters.text(name);
  const pg::Result found = run("SELECT text FROM " + schema() + ".settings WHERE name = $1", parameters, name);
  if (PQntuples(found.get()) > 0) text = pg::string_at(found.get(), 0, 0);
  return kOk;
}

Status PostgresStore::change_setting(const std::string& name,
                                     const std::function<std::optional<std::string>()>& change) {
  // A transaction over no file has not begun one on the server.
  if (in_transaction_ && !connection_) return kTransactionError;
  const bool own = !in_transaction_;
  if (own) {
    connection();
    if (begin() != kOk) {
      last_failure_ = platform::Failure(platform::kAccessDenied, name + ": held by another station past the wait");
      release_unused();
      return kFileLocked;
    }
  }
  try {
    make_settings_table();
    if (const std::optional<std::string> text = change()) {
      pg::Parameters parameters;
      parameters.text(name).bytes(Bytes(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
      run("INSERT INTO " + schema() +
              ".settings(name, text) VALUES ($1, $2) ON CONFLICT (name) DO UPDATE SET text = EXCLUDED.text",
          parameters, name);
    }
  } catch (...) {
    if (own && in_transaction_) roll_back();
    throw;
  }
  if (own) commit();
  return kOk;
}

void PostgresStore::copy_settings(PGconn* reader, const std::string& directory) {
  pg::Parameters parameters;
  parameters.text(location_.schema);
  const pg::Result kept = pg::run(reader,
                                  "SELECT EXISTS (SELECT FROM pg_catalog.pg_tables WHERE schemaname = $1 AND "
                                  "tablename = 'settings')",
                                  parameters, "database");
  if (!pg::boolean_at(kept.get(), 0, 0)) return;
  const pg::Result rows = pg::run(reader, "SELECT name, text FROM " + schema() + ".settings", {}, "database");
  platform::DirectoryFiles files(directory);
  for (int row = 0; row < PQntuples(rows.get()); ++row) {
    files.replace(pg::string_at(rows.get(), row, 0), pg::string_at(rows.get(), row, 1));
  }
}

Status PostgresStore::open(const std::string& path, StoredFile*& file) {
  std::string name;
  if (!database_name_of(path, name)) return open_failed(kFileNotFound, path, "no such data file");
  for (const auto& open_file : open_files_) {
    if (open_file->name() == name) {
      open_file->in_use = true;
      file = open_file.get();
      return kOk;
    }
  }
  // As on the files: a transaction runs over the files open when it began.
  if (in_transaction_) return kTransactionError;
  std::unique_ptr<PostgresFile> found;
  if (const Status status = read_file(name, found); status != kOk) {
    release_unused();
    return open_failed(status, name,
                       status == kFileNotFound ? "no such data file in schema " + location_.schema
                                               : "not a data file of ours in schema " + location_.schema);
  }
  found->in_use = true;
  file = found.get();
  open_files_.push_back(std::move(found));
  return kOk;
}

Status PostgresStore::create(const std::string& path, const FileDefinition& definition) {
  if (!sound_definition(definition)) return kInvalidOperation;
  std::string name;
  if (!database_name_of(path, name)) return kFileNotFound;
  if (in_transaction_) return kTransactionError;
  PGconn* raw = connection();
  // One transaction, under the write lock: the file is there whole or not
  // at all, and two stations making files at once do not collide.
  if (const Status begun = begin(); begun != kOk) return begun;
  const std::string quoted_schema = schema();
  const pg::Parameters none;
  make_schema();
  if (!schema_has("files")) {
    run("CREATE TABLE " + quoted_schema +
            ".files(name text PRIMARY KEY, id integer GENERATED ALWAYS AS IDENTITY UNIQUE, "
            "record_length integer NOT NULL, key_offset integer NOT NULL, key_length integer NOT NULL, "
            "duplicates boolean NOT NULL, format_version integer NOT NULL, text_offset integer NOT NULL, "
            "text_length integer NOT NULL)",
        none, "database");
  }
  pg::Parameters parameters;
  parameters.text(name)
      .integer(definition.record_length)
      .integer(definition.key_offset)
      .integer(definition.key_length)
      .integer(definition.duplicates ? 1 : 0)
      .integer(kFormatVersion)
      .integer(definition.text_offset)
      .integer(definition.text_length);
  const pg::Result added =
      run("INSERT INTO " + quoted_schema +
              ".files(name, record_length, key_offset, key_length, duplicates, format_version, text_offset, "
              "text_length) VALUES ($1, $2, $3, $4, $5 <> 0, $6, $7, $8) ON CONFLICT (name) DO NOTHING "
              "RETURNING id::bigint",
          parameters, name);
  if (PQntuples(added.get()) == 0) {
    roll_back();
    return kFileExists;
  }
  const std::string table = "records_" + std::to_string(pg::integer_at(added.get(), 0, 0));
  const std::string qualified = quoted_schema + "." + pg::quoted(raw, table);
  run("CREATE TABLE " + qualified +
          "(seq bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, key bytea NOT NULL, data bytea NOT NULL)",
      none, name);
  run(std::string(definition.duplicates ? "CREATE INDEX " : "CREATE UNIQUE INDEX ") + pg::quoted(raw, table + "_key") +
          " ON " + qualified + (definition.duplicates ? "(key, seq)" : "(key)"),
      none, name);
  if (definition.text_length > 0) add_text_column(qualified, table + "_text", definition, name);
  commit();
  return kOk;
}

Status PostgresStore::read_definition(const std::string& path, FileDefinition& definition) {
  std::string name;
  if (!database_name_of(path, name)) return kFileNotFound;
  std::unique_ptr<PostgresFile> found;
  const Status status = read_file(name, found);
  if (status == kOk) definition = found->definition();
  release_unused();
  return status;
}

FileReport PostgresStore::check(const std::string& path, const CheckProgress& progress) {
  // Records are read in batches of this many, so that a large file never
  // stands in memory whole.
  constexpr std::int64_t kBatch = 10'000;
  FileReport report;
  std::string name;
  report.status = database_name_of(path, name) ? kOk : kFileNotFound;
  if (report.status != kOk) return report;
  if (in_transaction_) {
    report.status = kIoError;
    report.faults.push_back("cannot be checked inside a transaction");
    return report;
  }
  std::unique_ptr<PostgresFile> file;
  report.status = read_file(name, file);
  if (report.status != kOk) {
    release_unused();
    return report;
  }
  report.definition = file->definition();
  RecordCheck check(report);
  // One snapshot for the whole file, which stations may change meanwhile.
  checked(pg::Result(PQexec(connection(), "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY")), name);
  in_transaction_ = true;
  // The server keeps its own tables sound; what is left is the records.
  std::int64_t total = 0;
  if (progress) {
    total = pg::integer_at(run("SELECT count(*) FROM " + file->table(), {}, name).get(), 0, 0);
    progress("records", 0, total);
  }
  // With the text the index holds for each record, where the file has one.
  const bool indexed = report.definition.text_length > 0;
  const std::string batch = std::string("SELECT seq, key, data") + (indexed ? ", text" : "") + " FROM " +
                            file->table() + " WHERE seq > $1 ORDER BY seq LIMIT $2";
  for (std::int64_t after = 0;;) {
    pg::Parameters parameters;
    parameters.integer(after).integer(kBatch);
    const pg::Result rows = run(batch, parameters, name);
    const int count = PQntuples(rows.get());
    for (int row = 0; row < count; ++row) {
      after = pg::integer_at(rows.get(), row, 0);
      const Bytes data = pg::bytes_at(rows.get(), row, 2);
      check.record(after, pg::bytes_at(rows.get(), row, 1), data);
      if (indexed) check.indexed(after, data, pg::string_at(rows.get(), row, 3));
    }
    if (progress) progress("records", report.records, total);
    if (count < kBatch) break;
  }
  pg::Parameters table;
  table.text(file->table());
  const pg::Result issued = run(
      "SELECT COALESCE(pg_catalog.pg_sequence_last_value(pg_catalog.pg_get_serial_sequence($1, 'seq')::regclass), 0)",
      table, name);
  check.issued(pg::integer_at(issued.get(), 0, 0));
  checked(pg::Result(PQexec(connection(), "COMMIT")), name);
  in_transaction_ = false;
  check.finish();
  file.reset();
  release_unused();
  return report;
}

void PostgresStore::release(StoredFile& file) {
  static_cast<PostgresFile&>(file).in_use = false;
  release_unused();
}

void PostgresStore::release_unused() {
  // A file closed inside a transaction stays until it ends.
  if (in_transaction_) return;
  open_files_.erase(
      std::remove_if(open_files_.begin(), open_files_.end(), [](const auto& file) { return !file->in_use; }),
      open_files_.end());
  // With no file open the connection goes too, as the files' does.
  if (open_files_.empty()) connection_.reset();
}

Status PostgresStore::begin() {
  if (in_transaction_) return kTransactionError;
  if (connection_) {
    checked(pg::Result(PQexec(connection(), "BEGIN")), "database");
    // From here a failure undoes what BEGIN began.
    in_transaction_ = true;
    const std::string take = try_lock_query(lock_key_);
    const bool locked = under_write_lock([&] {
      const pg::Result result = checked(
          pg::Result(PQexecParams(connection(), take.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1)), "database");
      return pg::boolean_at(result.get(), 0, 0);
    });
    if (!locked) {
      PQclear(PQexec(connection_.get(), "ROLLBACK"));
      in_transaction_ = false;
      return kFileLocked;
    }
  }
  in_transaction_ = true;
  return kOk;
}

Status PostgresStore::open_failed(Status status, const std::string& name, const std::string& reason) {
  last_failure_ = platform::Failure(status == kFileNotFound ? platform::kFileNotFound : platform::kBadFileFormat,
                                    name + ": " + reason);
  return status;
}

bool PostgresStore::under_write_lock(const std::function<bool()>& try_once) {
  if (try_once()) return true;
  // A lock of the session, not of the transaction: a write alone is a
  // transaction of its own at every try. It is let go once the wait is
  // over, however it ends; a connection lost lets it go by itself.
  run(wait_mark_query("pg_advisory_lock_shared", lock_key_), {}, "database");
  struct Unmark {
    PostgresStore& store;
    ~Unmark() {
      PGconn* connection = store.connection_.get();
      if (connection == nullptr || PQstatus(connection) != CONNECTION_OK) return;
      PQclear(PQexec(connection, wait_mark_query("pg_advisory_unlock_shared", store.lock_key_).c_str()));
    }
  } unmark{*this};
  const auto started = std::chrono::steady_clock::now();
  for (int tries = 0;; ++tries) {
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    if (waits_ == nullptr || !waits_->keep_waiting(waited)) {
      // Named as the files' store names them: by the first file open.
      const std::string files = open_files_.empty() ? std::string("database") : open_files_.front()->name();
      last_failure_ = platform::Failure(platform::kAccessDenied, files + ": held by another station past the wait");
      return false;
    }
    // Briefly at first, as a lock is mostly held for milliseconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(1 << std::min(tries, 4), 10)));
    if (try_once()) return true;
  }
}

Status PostgresStore::commit() {
  if (!in_transaction_) return kTransactionError;
  if (connection_) {
    pg::Result result(PQexec(connection(), "COMMIT"));
    if (!pg::succeeded(result.get())) fail(result.get(), "database");
  }
  in_transaction_ = false;
  release_unused();
  return kOk;
}

Status PostgresStore::roll_back() {
  if (!in_transaction_) return kTransactionError;
  if (connection_) {
    pg::Result result(PQexec(connection(), "ROLLBACK"));
    in_transaction_ = false;
    if (!pg::succeeded(result.get())) fail(result.get(), "database");
  }
  in_transaction_ = false;
  release_unused();
  return kOk;
}

Status PostgresStore::copy_files(const std::string& directory) {
  // Rows are read in batches of this many, so that no file stands in memory whole.
  constexpr std::int64_t kBatch = 10'000;
  // A connection of its own reads what was committed, without this one's
  // running transaction, from one snapshot of every file: the database
  // stands still for the copy while stations go on writing.
  const pg::Connection reader = pg::connect(location_.connection);
  pg::run(reader.get(), "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY", {}, "database");
  platform::DirectoryFiles files(directory);
  const auto copies = make_sqlite_store(files);
  for (const auto& file : open_files_) {
    if (const Status status = copies->create(file->name(), file->definition()); status != kOk) return status;
  }
  for (const auto& file : open_files_) {
    StoredFile* copy = nullptr;
    if (const Status status = copies->open(file->name(), copy); status != kOk) return status;
    copies->begin();
    const std::string select = "SELECT seq, key, data FROM " + file->table();
    pg::Parameters parameters;
    parameters.integer(kBatch);
    pg::Result rows = pg::run(reader.get(), select + " ORDER BY key, seq LIMIT $1", parameters, file->name());
    for (;;) {
      const int count = PQntuples(rows.get());
      for (int row = 0; row < count; ++row) {
        std::int64_t seq = 0;
        if (copy->insert(pg::bytes_at(rows.get(), row, 1), pg::bytes_at(rows.get(), row, 2), seq) != kOk) {
          copies->roll_back();
          return kIoError;
        }
      }
      if (count < kBatch) break;
      // The next batch goes on from the last row of this one.
      pg::Parameters after;
      after.bytes(pg::bytes_at(rows.get(), count - 1, 1))
          .integer(pg::integer_at(rows.get(), count - 1, 0))
          .integer(kBatch);
      rows = pg::run(reader.get(), select + " WHERE (key, seq) > ($1, $2) ORDER BY key, seq LIMIT $3", after,
                     file->name());
    }
    copies->commit();
    copies->release(*copy);
  }
  copy_settings(reader.get(), directory);
  pg::run(reader.get(), "COMMIT", {}, "database");
  copies->shut_down();
  // The journal each copy was written with is left empty: it is not part of it.
  for (const auto& file : open_files_) {
    const std::string journal = files.path(file->name() + "-journal");
    if (platform::file_size(journal) == std::optional<std::uint64_t>(0)) platform::remove_path(journal);
  }
  return kOk;
}

bool PostgresStore::others_waiting() {
  // Another station wants the write lock, or has it: a station waiting for
  // it gets it the moment it is let go, so a station that holds it has
  // taken its turn and is not done with it yet.
  if (!connection_ || PQstatus(connection_.get()) != CONNECTION_OK) return false;
  pg::Parameters key;
  key.integer(kLockSpace).integer(kWaitSpace).integer(lock_key_);
  const pg::Result waiting =
      run("SELECT EXISTS (SELECT FROM pg_catalog.pg_locks WHERE locktype = 'advisory' AND "
          "pid <> pg_catalog.pg_backend_pid() AND classid::bigint IN ($1, $2) AND "
          "objid::bigint = ($3 & 4294967295) AND objsubid = 2)",
          key, "database");
  return pg::boolean_at(waiting.get(), 0, 0);
}

void PostgresStore::let_others_in() {
  // The one waiting has the lock as soon as it is let go; this waits,
  // briefly at most, for it to be done with it.
  constexpr auto kLongestTurn = std::chrono::milliseconds(200);
  const auto until = std::chrono::steady_clock::now() + kLongestTurn;
  while (others_waiting() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void PostgresStore::shut_down() {
  if (connection_ && in_transaction_ && PQstatus(connection_.get()) == CONNECTION_OK) {
    PQclear(PQexec(connection_.get(), "ROLLBACK"));
  }
  in_transaction_ = false;
  open_files_.clear();
  connection_.reset();
}

}  // namespace

std::unique_ptr<Store> make_postgres_store(ServerLocation location) {
  return std::make_unique<PostgresStore>(std::move(location));
}

}  // namespace inv::recman
