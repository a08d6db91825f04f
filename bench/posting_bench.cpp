// Processing 50,000 waiting purchases and 50,000 waiting sales against 1,000
// items, as the program posts them (crash-safe: each transaction's item
// update, its ledger entry and its deletion commit together, in batches),
// beside a floor: the same updates, ledger rows and deletes written straight
// to SQLite in one transaction over equivalent tables, with the same journal
// and sync settings. The items and the ledger rows of both are compared
// byte for byte. Prints both times and their ratio. Goal: the program within
// 3 times the floor.
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/program.h"
#include "data/data_files.h"
#include "data/ledger.h"
#include "data/records.h"
#include "platform/files.h"
#include "platform/scripted.h"
#include "stock/posting.h"

namespace {

namespace fs = std::filesystem;
using namespace inv;
using Clock = std::chrono::steady_clock;

constexpr int kItems = 1'000;
constexpr int kPurchases = 50'000;
constexpr int kSales = 50'000;

std::string item_no(int i) { return "B" + std::to_string(100000 + i); }

data::ItemRecord item_at(int i) {
  data::ItemRecord item;
  item.item_no = item_no(i);
  item.description = "BENCH ITEM";
  item.unit = "EA";
  item.on_hand = i % 50;
  item.unit_cost = 1 + i % 7;
  item.last_cost = i % 3 == 0 ? 0 : 2.5;
  return item;
}
data::PurchaseRecord purchase_at(int i) {
  return {item_no((i * 37) % kItems), 1.0 + i % 9, 0.5 + i % 11, "BENCH", "BENCH ITEM", "EA"};
}
data::SaleRecord sale_at(int i) {
  return {item_no((i * 53) % kItems), 0.5 + i % 13, 4.25, "BENCH", "BENCH ITEM", "EA"};
}

template <class Record>
std::string bytes_of(const Record& record) {
  std::string bytes(data::Layout<Record>::length, ' ');
  data::store_all(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()), record);
  return bytes;
}

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// The program's own data files, filled through the record manager.
void fill_data_files(const std::string& dir) {
  platform::DirectoryFiles files(dir);
  for (const auto& created : data::create_data_files(files)) check(created.status == 0, "create data file");
  recman::RecordManager manager(files);
  data::DataFiles data(manager);
  for (data::DataFile* file : {static_cast<data::DataFile*>(&data.items), static_cast<data::DataFile*>(&data.sales),
                               static_cast<data::DataFile*>(&data.purchases)}) {
    check(data.open(*file) == 0, "open data file");
  }
  const auto insert_all = [&](auto& file, int count, auto make) {
    data.begin_transaction();
    for (int i = 0; i < count; ++i) {
      file.working = make(i);
      file.store_all();
      check(data.insert(file) == 0, "insert");
    }
    data.end_transaction();
  };
  insert_all(data.items, kItems, item_at);
  insert_all(data.purchases, kPurchases, purchase_at);
  insert_all(data.sales, kSales, sale_at);
  data.close(data.sales);
  data.close(data.purchases);
  data.close(data.items);
  data.stop();
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The program's posting of both files; returns the seconds it took and the
// items and the ledger as they end up.
double run_program_posting(const std::string& dir, std::vector<std::string>& items_after,
                           std::vector<std::string>& ledger_after) {
  platform::ScriptedBackend backend;
  platform::DirectoryFiles files(dir);
  app::Program program(backend, files);
  data::Session& session = program.session();
  data::DataFiles& data = session.files;
  for (data::DataFile* file :
       {static_cast<data::DataFile*>(&data.items), static_cast<data::DataFile*>(&data.sales),
        static_cast<data::DataFile*>(&data.purchases), static_cast<data::DataFile*>(&data.ledger)}) {
    check(data.open(*file) == 0, "open data file");
  }
  const auto start = Clock::now();
  stock::post_purchases(session);
  stock::post_sales(session);
  const double seconds = seconds_since(start);
  check(data.get_first(data.purchases) != 0 && data.get_first(data.sales) != 0, "transaction files emptied");
  for (recman::Status status = data.get_first(data.items); status == 0; status = data.get_next(data.items)) {
    items_after.emplace_back(data.items.buffer.begin(), data.items.buffer.end());
  }
  for (recman::Status status = data.get_first(data.ledger); status == 0; status = data.get_next(data.ledger)) {
    ledger_after.emplace_back(data.ledger.buffer.begin(), data.ledger.buffer.end());
  }
  data.close(data.sales);
  data.close(data.purchases);
  data.close(data.items);
  data.close(data.ledger);
  data.stop();
  return seconds;
}

// The floor: plain SQLite tables of key, insertion sequence and record bytes.
class Floor {
 public:
  explicit Floor(const std::string& dir) {
    check(sqlite3_open((dir + "/floor-main.db").c_str(), &db_) == SQLITE_OK, "open floor");
    for (const char* name : {"items", "purchases", "sales", "ledger"}) {
      exec("ATTACH DATABASE '" + dir + "/floor-" + name + ".db' AS " + name);
      exec(std::string("PRAGMA ") + name + ".journal_mode=TRUNCATE");
      exec(std::string("PRAGMA ") + name + ".synchronous=FULL");
      exec(std::string("CREATE TABLE ") + name +
           ".records (seq INTEGER PRIMARY KEY AUTOINCREMENT, key BLOB NOT NULL, data BLOB NOT NULL)");
      // As the data files are indexed: item numbers and ledger keys unique,
      // transactions by key and sequence.
      const bool unique = std::string(name) == "items" || std::string(name) == "ledger";
      exec(unique ? std::string("CREATE UNIQUE INDEX ") + name + ".by_key ON records (key)"
                  : std::string("CREATE INDEX ") + name + ".by_key ON records (key, seq)");
    }
    exec("BEGIN");
    for (int i = 0; i < kItems; ++i) insert("items", bytes_of(item_at(i)));
    for (int i = 0; i < kPurchases; ++i) insert("purchases", bytes_of(purchase_at(i)));
    for (int i = 0; i < kSales; ++i) insert("sales", bytes_of(sale_at(i)));
    exec("COMMIT");
  }
  ~Floor() { sqlite3_close(db_); }

  // The same updates, ledger rows and deletes in one transaction; returns
  // the seconds.
  double post() {
    const auto start = Clock::now();
    exec("BEGIN IMMEDIATE");
    add_entry_ = prepare("INSERT INTO ledger.records (key, data) VALUES (?, ?)");
    post_file<data::PurchaseRecord>(
        "purchases", data::LedgerKind::kPurchase, [](data::ItemRecord& item, const data::PurchaseRecord& purchase) {
          stock::post_purchase(item, purchase.quantity, purchase.unit_cost);
          return data::LedgerRecord{
              .reference = purchase.reference, .quantity = purchase.quantity, .unit_value = purchase.unit_cost};
        });
    post_file<data::SaleRecord>("sales", data::LedgerKind::kSale,
                                [](data::ItemRecord& item, const data::SaleRecord& sale) {
                                  const double cost = stock::post_sale(item, sale.quantity, sale.unit_price);
                                  return data::LedgerRecord{.reference = sale.reference,
                                                            .quantity = sale.quantity,
                                                            .unit_value = sale.unit_price,
                                                            .cost_of_sales = cost};
                                });
    // The ledger's own record with the last number issued.
    data::LedgerRecord own{.sequence = data::sequence_text(0), .kind = std::string(data::kLedgerOwnKind)};
    own.quantity = static_cast<double>(entries_);
    const std::string no_item = bytes_of(data::ItemRecord{});
    insert_entry(own, no_item, no_item);
    sqlite3_finalize(add_entry_);
    exec("COMMIT");
    return seconds_since(start);
  }

  std::vector<std::string> rows(const std::string& name) {
    std::vector<std::string> rows;
    sqlite3_stmt* select = prepare("SELECT data FROM " + name + ".records ORDER BY key, seq");
    while (sqlite3_step(select) == SQLITE_ROW) rows.push_back(column(select, 0));
    sqlite3_finalize(select);
    return rows;
  }

 private:
  // Numbers the entry, stamps it as the program's posting is stamped and
  // inserts it with the item bytes before and after.
  void insert_entry(data::LedgerRecord& entry, const std::string& before, const std::string& after) {
    const platform::DateTime when = stamp_.local_time();
    const platform::Station station = stamp_.station();
    entry.date = when.date;
    entry.time = when.time;
    entry.user = station.user;
    entry.terminal = station.terminal;
    if (entry.sequence.empty()) entry.sequence = data::sequence_text(++entries_);
    std::string bytes(data::Layout<data::LedgerRecord>::length, ' ');
    const std::span<std::uint8_t> row(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
    for (const auto& field : data::Layout<data::LedgerRecord>::fields()) data::store_field(row, entry, field);
    const auto images = data::Layout<data::LedgerRecord>::images();
    bytes.replace(images[0].offset, before.size(), before);
    bytes.replace(images[1].offset, after.size(), after);
    sqlite3_bind_blob(add_entry_, 1, bytes.data(), static_cast<int>(data::Layout<data::LedgerRecord>::key_length),
                      SQLITE_STATIC);
    sqlite3_bind_blob(add_entry_, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    check(sqlite3_step(add_entry_) == SQLITE_DONE, "floor ledger insert");
    sqlite3_reset(add_entry_);
  }

  template <class Record, class Apply>
  void post_file(const std::string& name, data::LedgerKind kind, Apply apply) {
    sqlite3_stmt* walk = prepare("SELECT seq, data FROM " + name + ".records ORDER BY key, seq");
    sqlite3_stmt* find = prepare("SELECT seq, data FROM items.records WHERE key = ?");
    sqlite3_stmt* update = prepare("UPDATE items.records SET data = ? WHERE seq = ?");
    sqlite3_stmt* remove = prepare("DELETE FROM " + name + ".records WHERE seq = ?");
    // Read the walk first: deleting under an open SELECT of the same table
    // is not something to measure.
    std::vector<std::pair<sqlite3_int64, std::string>> waiting;
    while (sqlite3_step(walk) == SQLITE_ROW) waiting.emplace_back(sqlite3_column_int64(walk, 0), column(walk, 1));
    for (const auto& [seq, bytes] : waiting) {
      const Record transaction = data::decode<Record>(as_span(bytes));
      sqlite3_bind_blob(find, 1, bytes.data(), 12, SQLITE_STATIC);
      if (sqlite3_step(find) == SQLITE_ROW) {
        const sqlite3_int64 item_seq = sqlite3_column_int64(find, 0);
        std::string item_bytes = column(find, 1);
        const std::string before = item_bytes;
        data::ItemRecord item = data::decode<data::ItemRecord>(as_span(item_bytes));
        data::LedgerRecord entry = apply(item, transaction);
        data::store_all(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(item_bytes.data()), item_bytes.size()),
                        item);
        sqlite3_bind_blob(update, 1, item_bytes.data(), static_cast<int>(item_bytes.size()), SQLITE_STATIC);
        sqlite3_bind_int64(update, 2, item_seq);
        check(sqlite3_step(update) == SQLITE_DONE, "floor update");
        sqlite3_reset(update);
        entry.item_no = transaction.item_no;
        entry.kind = data::kind_text(kind);
        insert_entry(entry, before, item_bytes);
      }
      sqlite3_reset(find);
      sqlite3_bind_int64(remove, 1, seq);
      check(sqlite3_step(remove) == SQLITE_DONE, "floor delete");
      sqlite3_reset(remove);
    }
    for (sqlite3_stmt* statement : {walk, find, update, remove}) sqlite3_finalize(statement);
  }

  static std::span<const std::uint8_t> as_span(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  }
  static std::string column(sqlite3_stmt* statement, int index) {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, index));
    return std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
  }
  sqlite3_stmt* prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK, sqlite3_errmsg(db_));
    return statement;
  }
  void exec(const std::string& sql) {
    check(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, sqlite3_errmsg(db_));
  }
  void insert(const std::string& name, const std::string& bytes) {
    sqlite3_stmt* statement = prepare("INSERT INTO " + name + ".records (key, data) VALUES (?, ?)");
    sqlite3_bind_blob(statement, 1, bytes.data(), 12, SQLITE_STATIC);
    sqlite3_bind_blob(statement, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    check(sqlite3_step(statement) == SQLITE_DONE, "floor insert");
    sqlite3_finalize(statement);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* add_entry_ = nullptr;
  std::uint64_t entries_ = 0;
  platform::ScriptedBackend stamp_;  // the date, time and station the program's posting had
};

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "inventory-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string dir = pattern;
  int status = 0;
  try {
    fill_data_files(dir);
    std::vector<std::string> program_items, program_ledger;
    const double program = run_program_posting(dir, program_items, program_ledger);
    Floor floor(dir);
    const double floor_seconds = floor.post();
    check(floor.rows("items") == program_items, "the floor and the program reach the same items");
    check(floor.rows("ledger") == program_ledger, "the floor and the program write the same ledger");
    const double ratio = program / floor_seconds;
    std::printf("posting %d purchases and %d sales against %d items\n", kPurchases, kSales, kItems);
    std::printf("  program (batches of %d to %d): %8.3f s\n", stock::kFirstPostingBatch, stock::kLargestPostingBatch,
                program);
    std::printf("  floor (one transaction):       %8.3f s\n", floor_seconds);
    std::printf("  ratio %.2f (goal: 3 or less) %s\n", ratio, ratio <= 3 ? "met" : "NOT MET");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_posting: %s\n", error.what());
    status = 1;
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return status;
}
