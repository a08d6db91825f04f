/*
 * Builds a temporary directory with data files, screens and settings, runs the whole program in it
 * on scripted keys, and reads back what the run left behind. WorkDir owns the directory and a
 * TestStore, which decides whether data and settings live in files or in a database schema; most
 * of its methods branch on that. Record helpers open the data through a record manager of their
 * own, while the damage and raw-storage helpers go straight to SQL. Scenario queues keys first,
 * then run() plays them and keeps the final screen for the checks.
 */
#include "support/scenario.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/program.h"
#include "data/settings.h"
#include "recman/record_manager.h"

namespace inv::test {
namespace fs = std::filesystem;

namespace {

const char* kScreenNames[] = {"MQINVINS", "MQINVCGE", "INVMAIN", "INVMENU", "INVITEM", "PURMENU",
                              "SALMENU",  "SALINS",   "SALCGE",  "PURINS",  "PURCGE",  "INVONRD",
                              "INVPRCG",  "INVPCNT",  "INVPTAX", "SALHIST", "SUPLINS", "SUPLCGE"};

// Picks the data file for a record type at compile time, so the generic helpers below need no file
// name.
template <class Record>
data::RecordFile<Record>& file_of(data::DataFiles& files) {
  if constexpr (std::is_same_v<Record, data::ItemRecord>) return files.items;
  if constexpr (std::is_same_v<Record, data::SaleRecord>) return files.sales;
  if constexpr (std::is_same_v<Record, data::PurchaseRecord>) return files.purchases;
  if constexpr (std::is_same_v<Record, data::SupplierRecord>) return files.suppliers;
  if constexpr (std::is_same_v<Record, data::LedgerRecord>) return files.ledger;
}

// Opens one data file of a directory for the harness's own reading and writing.
struct DirectAccess {
  // Goes through a new store of the directory, so it finds the data wherever that store keeps it.
  // The other constructor works on the files in the named directory itself.
  explicit DirectAccess(const WorkDir& dir) : files(dir.path()), manager(dir.connect()), data(manager) {}
  // The data files of a directory, such as a backup's.
  explicit DirectAccess(const std::string& directory) : files(directory), manager(files), data(manager) {}
  template <class Record>
  data::RecordFile<Record>& open() {
    auto& file = file_of<Record>(data);
    if (data.open(file) != 0) throw std::runtime_error("cannot open " + file.name + " in the test directory");
    return file;
  }
  // Declaration order matters: the manager may be built on files, and data is built on the
  // manager.
  platform::DirectoryFiles files;
  recman::RecordManager manager;
  data::DataFiles data;
};

}  // namespace

WorkDir::WorkDir() : WorkDir(Options{}) {}

std::unique_ptr<WorkDir> WorkDir::station_of(const WorkDir& same_data) {
  if (!same_data.store().on_database()) throw std::runtime_error("two directories share data files on a database only");
  // No data files or settings are made here, since both come from the other station's store.
  auto station = std::make_unique<WorkDir>(Options{.data_files = false, .screens = true, .settings = false});
  // Replaces the store the constructor made with one built from the store of same_data.
  station->store_ = std::make_unique<TestStore>(*station->files_, *same_data.store_);
  return station;
}

WorkDir::WorkDir(Options options) {
  std::string pattern = (fs::temp_directory_path() / "inventory-test-XXXXXX").string();
  // mkdtemp writes the final name over the X's in pattern, which is why path_ is set afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  files_ = std::make_unique<platform::DirectoryFiles>(path_);
  store_ = std::make_unique<TestStore>(*files_);
  if (options.data_files) {
    const auto store = connect();
    for (const auto& created : data::create_data_files(*store)) {
      if (created.status != 0) throw std::runtime_error("cannot create " + created.name);
    }
  }
  if (options.screens) {
    for (const char* name : kScreenNames) {
      const fs::path image = fs::path(INVENTORY_SCREEN_DIR) / (std::string(name) + ".SCR");
      // A screen image that is not in the build directory is passed over without an error.
      if (fs::exists(image)) fs::copy_file(image, fs::path(path_) / image.filename());
    }
  }
  if (options.settings) {
    // write() asks store_ where settings belong, so the store must exist by now.
    write("MQINVTAS.DAT", " 0.0000 N  N \r\n");
    write("MQINVPCT.DAT", " 1.1000  0.9000\r\n");
  }
}

WorkDir::~WorkDir() {
  std::error_code ignored;
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

namespace {

// A text as an SQL string literal.
std::string literal(std::string_view text) {
  // Quotes inside the text are doubled: O'Neil becomes 'O''Neil'.
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

// Just the two settings files can be kept with the data, and just on a database. Any other name,
// PRINTER.TXT for one, is a plain file in the directory.
bool WorkDir::kept_with_data(std::string_view name) const {
  return store_->on_database() && (name == data::kTaxSettingsFile || name == data::kPriceFactorFile);
}

// A setting that is not there is no failure: the read succeeds and the result is empty. Any other
// status throws.
std::optional<std::string> WorkDir::setting(std::string_view name) const {
  std::optional<std::string> text;
  if (connect()->read_setting(std::string(name), text) != recman::kOk) {
    throw std::runtime_error("cannot read the setting " + std::string(name));
  }
  return text;
}

bool WorkDir::exists(std::string_view name) const {
  return kept_with_data(name) ? setting(name).has_value() : fs::exists(file(name));
}

void WorkDir::write(std::string_view name, std::string_view bytes) const {
  if (kept_with_data(name)) {
    const std::string text(bytes);
    if (connect()->change_setting(std::string(name), [&] { return std::optional(text); }) != recman::kOk) {
      throw std::runtime_error("cannot write the setting " + std::string(name));
    }
    return;
  }
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file(name));
}

std::string WorkDir::read(std::string_view name) const {
  // A missing setting reads as empty text, and so does a missing file below. Use exists() to tell
  // missing from empty.
  if (kept_with_data(name)) return setting(name).value_or("");
  std::ifstream in(file(name), std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void WorkDir::remove(std::string_view name) const {
  if (kept_with_data(name)) {
    // Asking first means that no SQL is run when there is nothing to delete.
    if (exists(name)) store_->schema().execute("DELETE FROM settings WHERE name = " + literal(name));
    return;
  }
  fs::remove(file(name));
}

namespace {

// The table that holds a data file's records on the database.
std::string table_of(const TestSchema& schema, const std::string& file_name) {
  // Tables are named by the id in the files table: a file with id 7 has its records in records_7.
  const std::string id = schema.query("SELECT id FROM files WHERE name = " + literal(file_name));
  if (id.empty()) throw std::runtime_error(file_name + " is not in the test's schema");
  return "records_" + id;
}

// Runs SQL on a data file of the SQLite store, as another program would.
void run_on_file(const std::string& path, const std::string& sql, std::vector<std::string>* rows = nullptr) {
  sqlite3* db = nullptr;
  // Without the create flag a wrong path fails here instead of leaving a new empty database
  // behind.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails, and it has to be closed too.
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + path);
  }
  sqlite3_stmt* statement = nullptr;
  int result = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
  // Each row sets result back to SQLITE_OK to keep the loop going. Two rows give ROW, ROW, DONE;
  // an error in preparing skips the loop and one in stepping ends it, and both stay in result for
  // the check below.
  while (result == SQLITE_OK && (result = sqlite3_step(statement)) == SQLITE_ROW) {
    if (rows != nullptr) {
      rows->emplace_back(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                         static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
    }
    result = SQLITE_OK;
  }
  // The statement goes before the connection, because sqlite3_close refuses while one is open.
  // Finalizing a null statement does nothing.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  // Checked last, so that a throw leaves neither the statement nor the connection open.
  if (result != SQLITE_DONE) throw std::runtime_error("SQL failed on " + path + ": " + sql);
}

std::string hex_of(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  // The bytes are taken as unsigned because a negative char would index outside the digits. Byte
  // 0x4A gives "4a".
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

}  // namespace

void WorkDir::remove_data_file(const std::string& name) const {
  if (!store_->on_database()) {
    remove(name);
    return;
  }
  const TestSchema& schema = store_->schema();
  // The table's name is looked up while the string is put together, before the DELETE removes the
  // row that the lookup needs.
  schema.execute("DROP TABLE " + table_of(schema, name) + "; DELETE FROM files WHERE name = " + literal(name));
}

bool WorkDir::has_data_file(const std::string& name) const {
  recman::FileDefinition definition;
  // Any status but "not found" counts as having the file, so one whose definition cannot be read
  // is still reported as present.
  return connect()->read_definition(name, definition) != recman::kFileNotFound;
}

std::size_t WorkDir::stored_size(const std::string& name) const {
  if (!store_->on_database()) return read(name).size();
  const TestSchema& schema = store_->schema();
  // PostgreSQL counts the table's own pages here, without its indexes, so the size grows in page
  // steps and not record by record.
  return std::stoull(schema.query("SELECT pg_relation_size(" + literal(table_of(schema, name)) + ")"));
}

// Bytes and key both go into the SQL as hexadecimal, so quotes and zero bytes need no escaping.
// SQLite writes this as x'4a', PostgreSQL as '\x4a'.
void WorkDir::damage_record(const std::string& file_name, const std::string& key, std::string_view bytes) const {
  if (!store_->on_database()) {
    run_on_file(file(file_name),
                "UPDATE records SET data = x'" + hex_of(bytes) + "' WHERE key = x'" + hex_of(key) + "'");
    return;
  }
  const TestSchema& schema = store_->schema();
  schema.execute("UPDATE " + table_of(schema, file_name) + " SET data = '\\x" + hex_of(bytes) + "' WHERE key = '\\x" +
                 hex_of(key) + "'");
}

std::vector<std::string> WorkDir::stored_records(const std::string& file_name) const {
  std::vector<std::string> rows;
  if (!store_->on_database()) {
    // Records with equal keys come in the order of seq.
    run_on_file(file(file_name), "SELECT data FROM records ORDER BY key, seq", &rows);
    return rows;
  }
  // Each record as hexadecimal text, one to a line, turned back into bytes.
  const TestSchema& schema = store_->schema();
  // string_agg gives NULL for a table without rows; coalesce turns that into empty text, which
  // yields no lines and so no records.
  const std::string text =
      schema.query("SELECT coalesce(string_agg(encode(data, 'hex'), E'\\n' ORDER BY key, seq), '') FROM " +
                   table_of(schema, file_name));
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::string record;
    // Two digits make one byte: "4a4b" becomes the bytes 0x4A and 0x4B.
    for (std::size_t i = 0; i + 1 < line.size(); i += 2) {
      record += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    }
    rows.push_back(record);
  }
  return rows;
}

std::vector<std::string> WorkDir::printed_lines() const {
  std::vector<std::string> lines;
  const std::string text = read("PRINTER.TXT");
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    // Text after the last CR LF is marked so that a test notices the unfinished line: "A\r\nB"
    // gives "A" and "B<no line end>". Text that ends in CR LF adds no empty line.
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

template <class Record>
void insert_records(const WorkDir& dir, const std::vector<Record>& records) {
  DirectAccess access(dir);
  auto& file = access.open<Record>();
  // One commit for all: each commit on its own waits for the disk.
  if (access.data.begin_transaction() != 0) throw std::runtime_error("cannot begin a transaction on " + file.name);
  for (const Record& record : records) {
    file.working = record;
    // Encodes the working record into the file's buffer, and has to come before the insert for the
    // new values to be the ones stored.
    file.store_all();
    if (access.data.insert(file) != 0) throw std::runtime_error("cannot insert a record into " + file.name);
  }
  if (access.data.end_transaction() != 0) throw std::runtime_error("cannot commit the records of " + file.name);
  access.data.close(file);
}

template <class Record>
std::vector<Record> read_records(const WorkDir& dir) {
  DirectAccess access(dir);
  auto& file = access.open<Record>();
  std::vector<Record> records;
  // The walk stops at the first status other than 0, which is how the end of the file shows.
  for (recman::Status status = access.data.get_first(file); status == 0; status = access.data.get_next(file)) {
    records.push_back(file.record());
  }
  access.data.close(file);
  return records;
}

// The template bodies are in this source alone, so other sources can link just the record types
// instantiated here. A new record type needs a line below and a branch in file_of.
#define INVENTORY_RECORD_TYPE(R)                                                      \
  template void insert_records<data::R>(const WorkDir&, const std::vector<data::R>&); \
  template std::vector<data::R> read_records<data::R>(const WorkDir&);
INVENTORY_RECORD_TYPE(ItemRecord)
INVENTORY_RECORD_TYPE(SaleRecord)
INVENTORY_RECORD_TYPE(PurchaseRecord)
INVENTORY_RECORD_TYPE(SupplierRecord)
INVENTORY_RECORD_TYPE(LedgerRecord)
#undef INVENTORY_RECORD_TYPE

namespace {

// Finds the file by name among the data files and copies each record's buffer undecoded. A name
// that matches none throws, just as a failed open does.
std::vector<std::string> raw_records(DirectAccess& access, const std::string& file_name) {
  data::DataFile* file = nullptr;
  for (data::DataFile* candidate :
       {static_cast<data::DataFile*>(&access.data.items), static_cast<data::DataFile*>(&access.data.sales),
        static_cast<data::DataFile*>(&access.data.purchases), static_cast<data::DataFile*>(&access.data.suppliers),
        static_cast<data::DataFile*>(&access.data.ledger)}) {
    if (candidate->name == file_name) file = candidate;
  }
  if (file == nullptr || access.data.open(*file) != 0) throw std::runtime_error("cannot open " + file_name);
  std::vector<std::string> records;
  for (recman::Status status = access.data.get_first(*file); status == 0; status = access.data.get_next(*file)) {
    records.emplace_back(file->buffer.begin(), file->buffer.end());
  }
  access.data.close(*file);
  return records;
}

std::vector<data::LedgerRecord> entries_of(const std::vector<std::string>& ledger) {
  std::vector<data::LedgerRecord> entries;
  for (const std::string& bytes : ledger) {
    data::LedgerRecord entry = data::decode<data::LedgerRecord>(as_bytes(bytes));
    // The ledger's own record carries sequence 0 and is no entry, so it is left out.
    if (entry.sequence != data::sequence_text(0)) entries.push_back(std::move(entry));
  }
  // Puts the entries in sequence order, whatever order the file's key gave them.
  std::sort(entries.begin(), entries.end(),
            [](const data::LedgerRecord& a, const data::LedgerRecord& b) { return a.sequence < b.sequence; });
  return entries;
}

}  // namespace

std::span<const std::uint8_t> as_bytes(const std::string& record) {
  // A view and not a copy: the string must outlive the span and stay unchanged.
  return {reinterpret_cast<const std::uint8_t*>(record.data()), record.size()};
}

std::vector<std::string> read_raw_records(const WorkDir& dir, const std::string& file_name) {
  DirectAccess access(dir);
  return raw_records(access, file_name);
}

std::vector<std::string> read_raw_records_at(const std::string& directory, const std::string& file_name) {
  DirectAccess access(directory);
  return raw_records(access, file_name);
}

std::vector<data::LedgerRecord> ledger_entries(const WorkDir& dir) {
  return entries_of(read_raw_records(dir, "MQINVLED.DAT"));
}

std::vector<data::LedgerRecord> ledger_entries_at(const std::string& directory) {
  return entries_of(read_raw_records_at(directory, "MQINVLED.DAT"));
}

std::string item_bytes(const data::ItemRecord& record) {
  // Starts as blanks of the full record length, so a byte that no field writes stays a blank.
  std::string bytes(data::Layout<data::ItemRecord>::length, ' ');
  data::store_all(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()), record);
  return bytes;
}

void WorkDir::copy_data_from(const WorkDir& from) const {
  DirectAccess source(from), target(*this);
  for (const auto& [in, out] : {std::pair<data::DataFile*, data::DataFile*>{&source.data.items, &target.data.items},
                                {&source.data.sales, &target.data.sales},
                                {&source.data.purchases, &target.data.purchases},
                                {&source.data.suppliers, &target.data.suppliers},
                                {&source.data.ledger, &target.data.ledger}}) {
    const auto open = [](data::DataFiles& files, data::DataFile& file) {
      // The ledger is told apart by its address and goes through open_ledger; the other files are
      // opened directly.
      return &file == &files.ledger ? data::open_ledger(files) : files.open(file);
    };
    if (open(source.data, *in) != 0 || open(target.data, *out) != 0) {
      throw std::runtime_error("cannot copy " + in->name);
    }
    // The records copied replace the directory's own.
    while (target.data.get_first(*out) == 0) {
      // Removes the record just found, then the loop asks for the first again until none is left.
      if (target.data.remove(*out) != 0) throw std::runtime_error("cannot empty " + out->name);
    }
    for (recman::Status status = source.data.get_first(*in); status == 0; status = source.data.get_next(*in)) {
      // Bytes and length are carried over undecoded, so the copy does not depend on the fields
      // making sense.
      out->buffer = in->buffer;
      out->data_length = in->data_length;
      if (target.data.insert(*out) != 0) throw std::runtime_error("cannot copy a record of " + in->name);
    }
    source.data.close(*in);
    target.data.close(*out);
  }
  for (const char* name : {"MQINVTAS.DAT", "MQINVPCT.DAT"}) {
    // Both sides choose the place by their own store, so a setting can move between a file and a
    // database. One that the source lacks leaves the target's own as it is.
    if (from.exists(name)) write(name, from.read(name));
  }
}

data::ItemRecord item(std::string item_no, std::string description) {
  data::ItemRecord record;
  record.item_no = std::move(item_no);
  record.description = std::move(description);
  return record;
}

// own_files_ is declared before files_, so the object exists by the time the reference is bound to
// it.
Scenario::Scenario(const WorkDir& dir, std::string today, int video_mode)
    : own_files_(std::make_unique<platform::DirectoryFiles>(dir.path())),
      files_(*own_files_),
      dir_(dir),
      backend_(std::move(today), video_mode),
      lock_wait_limit_(data::kLockWaitLimit) {}

// own_files_ stays empty here; the caller's file system must outlive the scenario.
Scenario::Scenario(platform::FileSystem& files, const WorkDir& dir, std::string today)
    : files_(files), dir_(dir), backend_(std::move(today)), lock_wait_limit_(data::kLockWaitLimit) {}

Scenario& Scenario::type(std::string_view text) {
  backend_.type(text);
  return *this;
}

Scenario& Scenario::enter(std::string_view text) {
  backend_.type(text);
  backend_.press(keys::kEnter);
  return *this;
}

Scenario& Scenario::press(const platform::Key& key) {
  backend_.press(key);
  return *this;
}

int Scenario::run() {
  int status = -1;
  script_ended_ = false;
  {
    // The inner block ends the program before run() returns, so what its destructors do is done by
    // the time the test starts checking.
    app::Program program(backend_, files_, dir_.connect(), lock_wait_limit_);
    // Keep the last screen whichever way the run ends.
    struct KeepScreen {
      app::Program& program;
      platform::Video& screen;
      // keep is declared after program and is therefore destroyed first, while the session it
      // copies the screen from still exists. This holds for a normal end, for a script that ran
      // out and for any other exception.
      ~KeepScreen() { screen = program.session().machine.video(); }
    } keep{program, screen_};
    try {
      status = program.run();
      exit_detail_ = program.exit_detail();
      // Reached just when the program ended by itself. A script that ran out jumps to the handler,
      // and status stays -1.
      backend_.expect_all_used("the program ended");
    } catch (const platform::ScriptEnded&) {
      script_ended_ = true;
      // The program was cut off in the middle of its work, so printed text still held back is
      // written out here for the test to read.
      program.session().machine.printer().flush();
    }
  }
  return status;
}

std::string screen_text(const platform::Video& video, int row, int column, int length) {
  // Columns count from 1: column 5 with length 3 starts at offset 4 and takes columns 5 to 7. A
  // length past the row's end is cut short, but a column beyond it makes substr throw.
  return video.row_text(row).substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(length));
}

bool screen_shows(const platform::Video& video, std::string_view text) {
  // Each row is searched by itself, so a text that wraps onto the next row is not found.
  for (int row = 1; row <= platform::kRows; ++row) {
    if (video.row_text(row).find(text) != std::string::npos) return true;
  }
  return false;
}

std::string Scenario::text_at(int row, int column, int length) const {
  return screen_text(screen_, row, column, length);
}

bool Scenario::shows(std::string_view text) const { return screen_shows(screen_, text); }

}  // namespace inv::test
