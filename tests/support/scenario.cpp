#include "support/scenario.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/program.h"
#include "recman/record_manager.h"

namespace inv::test {
namespace fs = std::filesystem;

namespace {

const char* kScreenNames[] = {"MQINVINS", "MQINVCGE", "INVMAIN", "INVMENU", "INVITEM", "PURMENU",
                              "SALMENU",  "SALINS",   "SALCGE",  "PURINS",  "PURCGE",  "INVONRD",
                              "INVPRCG",  "INVPCNT",  "INVPTAX", "SALHIST", "SUPLINS", "SUPLCGE"};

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
  explicit DirectAccess(const WorkDir& dir) : DirectAccess(dir.path()) {}
  explicit DirectAccess(const std::string& directory) : files(directory), manager(files), data(manager) {}
  template <class Record>
  data::RecordFile<Record>& open() {
    auto& file = file_of<Record>(data);
    if (data.open(file) != 0) throw std::runtime_error("cannot open " + file.name + " in the test directory");
    return file;
  }
  platform::DirectoryFiles files;
  recman::RecordManager manager;
  data::DataFiles data;
};

}  // namespace

WorkDir::WorkDir() : WorkDir(Options{}) {}

WorkDir::WorkDir(Options options) {
  std::string pattern = (fs::temp_directory_path() / "inventory-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  if (options.data_files) {
    platform::DirectoryFiles files(path_);
    for (const auto& created : data::create_data_files(files)) {
      if (created.status != 0) throw std::runtime_error("cannot create " + created.name);
    }
  }
  if (options.screens) {
    for (const char* name : kScreenNames) {
      const fs::path image = fs::path(INVENTORY_SCREEN_DIR) / (std::string(name) + ".SCR");
      if (fs::exists(image)) fs::copy_file(image, fs::path(path_) / image.filename());
    }
  }
  if (options.settings) {
    write("MQINVTAS.DAT", " 0.0000 N  N \r\n");
    write("MQINVPCT.DAT", " 1.1000  0.9000\r\n");
  }
}

WorkDir::~WorkDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

bool WorkDir::exists(std::string_view name) const { return fs::exists(file(name)); }

void WorkDir::write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file(name));
}

std::string WorkDir::read(std::string_view name) const {
  std::ifstream in(file(name), std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void WorkDir::remove(std::string_view name) const { fs::remove(file(name)); }

std::vector<std::string> WorkDir::printed_lines() const {
  std::vector<std::string> lines;
  const std::string text = read("PRINTER.TXT");
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

void WorkDir::copy_data_from(const WorkDir& other) const {
  for (const char* name : {"MQINVMAS.DAT", "MQINVPUR.DAT", "MQINVSAL.DAT", "MQINVSPL.DAT", "MQINVLED.DAT",
                           "MQINVTAS.DAT", "MQINVPCT.DAT"}) {
    if (fs::exists(other.file(name))) fs::copy_file(other.file(name), file(name), fs::copy_options::overwrite_existing);
  }
}

template <class Record>
void insert_records(const WorkDir& dir, const std::vector<Record>& records) {
  DirectAccess access(dir);
  auto& file = access.open<Record>();
  // One commit for all: each commit on its own waits for the disk.
  if (access.data.begin_transaction() != 0) throw std::runtime_error("cannot begin a transaction on " + file.name);
  for (const Record& record : records) {
    file.working = record;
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
  for (recman::Status status = access.data.get_first(file); status == 0; status = access.data.get_next(file)) {
    records.push_back(file.record());
  }
  access.data.close(file);
  return records;
}

#define INVENTORY_RECORD_TYPE(R)                                                      \
  template void insert_records<data::R>(const WorkDir&, const std::vector<data::R>&); \
  template std::vector<data::R> read_records<data::R>(const WorkDir&);
INVENTORY_RECORD_TYPE(ItemRecord)
INVENTORY_RECORD_TYPE(SaleRecord)
INVENTORY_RECORD_TYPE(PurchaseRecord)
INVENTORY_RECORD_TYPE(SupplierRecord)
INVENTORY_RECORD_TYPE(LedgerRecord)
#undef INVENTORY_RECORD_TYPE

std::vector<std::string> read_raw_records(const WorkDir& dir, const std::string& file_name) {
  return read_raw_records_at(dir.path(), file_name);
}

std::vector<std::string> read_raw_records_at(const std::string& directory, const std::string& file_name) {
  DirectAccess access(directory);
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

std::vector<data::LedgerRecord> ledger_entries(const WorkDir& dir) { return ledger_entries_at(dir.path()); }

std::span<const std::uint8_t> as_bytes(const std::string& record) {
  return {reinterpret_cast<const std::uint8_t*>(record.data()), record.size()};
}

std::vector<data::LedgerRecord> ledger_entries_at(const std::string& directory) {
  std::vector<data::LedgerRecord> entries;
  for (const std::string& bytes : read_raw_records_at(directory, "MQINVLED.DAT")) {
    data::LedgerRecord entry = data::decode<data::LedgerRecord>(as_bytes(bytes));
    if (entry.sequence != data::sequence_text(0)) entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const data::LedgerRecord& a, const data::LedgerRecord& b) { return a.sequence < b.sequence; });
  return entries;
}

std::string item_bytes(const data::ItemRecord& record) {
  std::string bytes(data::Layout<data::ItemRecord>::length, ' ');
  data::store_all(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()), record);
  return bytes;
}

data::ItemRecord item(std::string item_no, std::string description) {
  data::ItemRecord record;
  record.item_no = std::move(item_no);
  record.description = std::move(description);
  return record;
}

Scenario::Scenario(const WorkDir& dir, std::string today, int video_mode)
    : own_files_(std::make_unique<platform::DirectoryFiles>(dir.path())),
      files_(*own_files_),
      backend_(std::move(today), video_mode),
      lock_wait_limit_(data::kLockWaitLimit) {}

Scenario::Scenario(platform::FileSystem& files, std::string today)
    : files_(files), backend_(std::move(today)), lock_wait_limit_(data::kLockWaitLimit) {}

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
    app::Program program(backend_, files_, lock_wait_limit_);
    // Keep the last screen whichever way the run ends.
    struct KeepScreen {
      app::Program& program;
      platform::Video& screen;
      ~KeepScreen() { screen = program.session().machine.video(); }
    } keep{program, screen_};
    try {
      status = program.run();
      exit_detail_ = program.exit_detail();
      backend_.expect_all_used("the program ended");
    } catch (const platform::ScriptEnded&) {
      script_ended_ = true;
      program.session().machine.printer().flush();
    }
  }
  return status;
}

std::string screen_text(const platform::Video& video, int row, int column, int length) {
  return video.row_text(row).substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(length));
}

bool screen_shows(const platform::Video& video, std::string_view text) {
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
