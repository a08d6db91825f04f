// An item's stock card in a ledger of 1,000,000 entries (100 for each of
// 10,000 items, made in turn, so that an item's entries are spread over the
// whole file in the order they were written), beside a floor: the same
// rows, the item and the resets read straight from SQLite with one range
// query each over the same file, and decoded. The rows both read are
// compared byte for byte. Also timed: the whole invdata history command, as
// a process of its own, cold start included.
//
// Prints the median of interleaved pairs and the spread (lowest and
// highest), and the ratio of the medians. Goals: the card within 3 times the
// floor, and the command within 50 ms.
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/data_files.h"
#include "data/ledger.h"
#include "data/records.h"
#include "invdata/stock_card.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using namespace inv;
using Clock = std::chrono::steady_clock;

constexpr int kItems = 10'000;
constexpr int kEntriesEach = 100;
constexpr int kPairs = 31;
constexpr int kBatch = 50'000;

std::string item_no(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "B%06d", i);
  return data::fit(text, 12);
}

void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::vector<std::uint8_t> bytes_of(const data::ItemRecord& item) {
  std::vector<std::uint8_t> bytes(data::Layout<data::ItemRecord>::length);
  data::store_all(std::span<std::uint8_t>(bytes), item);
  return bytes;
}

// The items, and the ledger filled as postings would fill it: each entry a
// purchase that adds 1 to its item.
double fill(const std::string& dir) {
  platform::DirectoryFiles files(dir);
  for (const auto& created : data::create_data_files(files)) check(created.status == 0, "create " + created.name);
  recman::RecordManager manager(files);
  data::DataFiles data(manager);
  check(data.open(data.items) == 0 && data.open(data.ledger) == 0, "open");
  std::vector<data::ItemRecord> items(kItems);
  for (int i = 0; i < kItems; ++i) {
    items[i].item_no = item_no(i);
    items[i].description = "BENCH ITEM";
    items[i].unit = "EA";
    items[i].unit_cost = 1.5;
  }
  const auto start = Clock::now();
  for (int done = 0; done < kItems * kEntriesEach;) {
    check(data.begin_transaction() == 0, "begin");
    data::LedgerWriter ledger(data, {"01-02-2027", "10:00:00"}, {"bench", "pts/0"});
    for (int n = 0; n < kBatch; ++n, ++done) {
      data::ItemRecord& item = items[static_cast<std::size_t>(done % kItems)];
      const auto before = bytes_of(item);
      item.on_hand += 1;
      ledger.add(data::LedgerKind::kPurchase, item.item_no, before, bytes_of(item),
                 {.quantity = 1, .unit_value = 1.5, .reference = "PO"});
    }
    ledger.finish();
    check(data.end_transaction() == 0, "commit");
  }
  check(data.begin_transaction() == 0, "begin");
  for (const data::ItemRecord& item : items) {
    data.items.working = item;
    data.items.store_all();
    check(data.insert(data.items) == 0, "insert item");
  }
  check(data.end_transaction() == 0, "commit");
  return seconds_since(start);
}

// The floor: the item, its entries and the resets, each one range query on
// the same files, the entries decoded as the card decodes them.
class Floor {
 public:
  explicit Floor(const std::string& dir) {
    check(sqlite3_open_v2((dir + "/MQINVLED.DAT").c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK,
          "floor open");
    check(sqlite3_exec(db_, ("ATTACH DATABASE '" + dir + "/MQINVMAS.DAT' AS items").c_str(), nullptr, nullptr,
                       nullptr) == SQLITE_OK,
          "floor attach");
    check(sqlite3_prepare_v2(db_, "SELECT data FROM main.records WHERE key >= ?1 AND key <= ?2 ORDER BY key", -1,
                             &range_, nullptr) == SQLITE_OK,
          "floor prepare");
    check(sqlite3_prepare_v2(db_, "SELECT data FROM items.records WHERE key = ?1", -1, &item_, nullptr) == SQLITE_OK,
          "floor prepare");
  }
  ~Floor() {
    sqlite3_finalize(range_);
    sqlite3_finalize(item_);
    sqlite3_close(db_);
  }

  // The entry rows of the item, decoded into `entries`.
  std::vector<std::string> card(const std::string& number, std::vector<data::LedgerRecord>& entries) {
    std::vector<std::string> rows;
    sqlite3_bind_blob(item_, 1, number.data(), static_cast<int>(number.size()), SQLITE_STATIC);
    check(sqlite3_step(item_) == SQLITE_ROW, "floor item");
    sqlite3_reset(item_);
    read_range(number, rows, entries);
    std::vector<std::string> resets;
    read_range(data::fit("", 12), resets, entries);
    return rows;
  }

 private:
  void read_range(const std::string& number, std::vector<std::string>& rows, std::vector<data::LedgerRecord>& entries) {
    const std::string low = number + data::sequence_text(1), high = number + "999999999999";
    sqlite3_bind_blob(range_, 1, low.data(), static_cast<int>(low.size()), SQLITE_STATIC);
    sqlite3_bind_blob(range_, 2, high.data(), static_cast<int>(high.size()), SQLITE_STATIC);
    while (sqlite3_step(range_) == SQLITE_ROW) {
      const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(range_, 0));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(range_, 0));
      rows.emplace_back(reinterpret_cast<const char*>(bytes), size);
      entries.push_back(data::decode<data::LedgerRecord>({bytes, size}));
    }
    sqlite3_reset(range_);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* range_ = nullptr;
  sqlite3_stmt* item_ = nullptr;
};

double run_history(const std::string& dir, const std::string& item) {
  std::vector<std::string> words{INVDATA_BINARY, "history", dir, item};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  check(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0, "spawn invdata");
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double seconds = seconds_since(start);
  posix_spawn_file_actions_destroy(&actions);
  check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "invdata history reconciles");
  return seconds;
}

struct Spread {
  double median, low, high;
};
Spread spread_of(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.front(), times.back()};
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "inventory-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string dir = pattern;
  int status = 0;
  try {
    const double filled = fill(dir);
    std::printf("ledger of %d entries (%d items, %d each) written in %.1f s, %.0f MB\n", kItems * kEntriesEach, kItems,
                kEntriesEach, filled, static_cast<double>(fs::file_size(dir + "/MQINVLED.DAT")) / 1e6);

    platform::DirectoryFiles files(dir);
    recman::RecordManager manager(files);
    data::DataFiles data(manager);
    check(data.open(data.items) == 0 && data.open(data.ledger) == 0, "open");
    Floor floor(dir);
    std::vector<double> program_times, floor_times, command_times;
    for (int pair = 0; pair < kPairs; ++pair) {
      // A different item each time, from all over the key range.
      const std::string number = item_no((pair * 7919) % kItems);
      auto start = Clock::now();
      const invdata::StockCard card = invdata::read_stock_card(data, number);
      program_times.push_back(seconds_since(start));
      std::vector<data::LedgerRecord> decoded;
      start = Clock::now();
      const std::vector<std::string> rows = floor.card(number, decoded);
      floor_times.push_back(seconds_since(start));
      check(card.reconciles && card.lines.size() == static_cast<std::size_t>(kEntriesEach), "the card reconciles");
      for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string bytes(data::Layout<data::LedgerRecord>::length, ' ');
        data::store_all(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()),
                        card.lines[i].entry);
        check(bytes == rows[i], "the card and the floor read the same entries");
      }
      command_times.push_back(run_history(dir, number));
    }
    const Spread program = spread_of(program_times), floor_spread = spread_of(floor_times),
                 command = spread_of(command_times);
    const double ratio = program.median / floor_spread.median;
    std::printf("stock card of one item, %d entries, median of %d interleaved pairs (lowest-highest)\n", kEntriesEach,
                kPairs);
    std::printf("  program (read_stock_card):   %7.3f ms (%.3f-%.3f)\n", program.median * 1e3, program.low * 1e3,
                program.high * 1e3);
    std::printf("  floor (SQLite range query):  %7.3f ms (%.3f-%.3f)\n", floor_spread.median * 1e3,
                floor_spread.low * 1e3, floor_spread.high * 1e3);
    std::printf("  ratio %.2f (goal: 3 or less) %s\n", ratio, ratio <= 3 ? "met" : "NOT MET");
    std::printf("  invdata history, whole process: %7.3f ms (%.3f-%.3f) (goal: 50 ms) %s\n", command.median * 1e3,
                command.low * 1e3, command.high * 1e3, command.median <= 0.05 ? "met" : "NOT MET");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_ledger: %s\n", error.what());
    status = 1;
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return status;
}
