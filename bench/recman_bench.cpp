// The record manager against SQLite used directly, on the same machine in
// the same run: 100,000 item records read with Get First / Get Next, and
// 100,000 sale records inserted in transactions of 1,000. Prints the times
// and their ratios; the goal is a scan within 1.5 times the direct one.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "recman/record_manager.h"

namespace {

using namespace inv;

// The labels printed in main spell out 100,000 and best of 5, so they have to change along with
// these values.
constexpr int kRecords = 100'000;
constexpr int kBatch = 1'000;
constexpr int kRuns = 5;
// Record length, key offset, key length, and whether keys may repeat. make_records relies on the
// key being the first 12 bytes.
constexpr recman::FileDefinition kItems{174, 0, 12, false};
constexpr recman::FileDefinition kSales{89, 0, 12, true};

double seconds_of(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fastest run is the one least disturbed by other work on the machine. With no runs the result
// is the starting 1e9.
double best_of(int runs, const std::function<void()>& work) {
  double best = 1e9;
  for (int run = 0; run < runs; ++run) best = std::min(best, seconds_of(work));
  return best;
}

// std::exit does not unwind the stack, so the destructors of Manager and Direct do not run and the
// temporary directory stays.
[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_recman: %s\n", what.c_str());
  std::exit(1);
}

// Records with keys in a shuffled order, the same for both sides.
std::vector<std::vector<std::uint8_t>> make_records(const recman::FileDefinition& definition, int distinct_keys) {
  std::vector<int> order(kRecords);
  std::iota(order.begin(), order.end(), 0);
  // The fixed seed repeats the order from run to run, and shuffling spreads the inserts over the
  // key range instead of appending at its end.
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  std::vector<std::vector<std::uint8_t>> records;
  records.reserve(kRecords);
  for (int n : order) {
    std::vector<std::uint8_t> record(static_cast<std::size_t>(definition.record_length));
    // Keeps the filler printable, from space to 'y', and varies it by record: for n = 95, byte 20
    // is 32 + 115 % 90 = 57, the character '9'.
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(' ' + (n + i) % 90);
    char key[16];
    // With 10,000 distinct keys, n = 12345 and n = 22345 both give 000000002345, so ten records
    // share each key. With kRecords distinct keys none repeat. The copy below leaves out the
    // terminator.
    std::snprintf(key, sizeof key, "%012d", n % distinct_keys);
    std::memcpy(record.data(), key, 12);
    records.push_back(std::move(record));
  }
  return records;
}

// One file open through the record manager. The position block, buffer and length are passed to
// every call and carry state from one to the next, so a scan continues from where the last call
// stood.
class Manager {
 public:
  Manager(const std::string& directory, const std::string& name) : files_(directory), manager_(files_) {
    std::vector<std::uint8_t> key(name.begin(), name.end());
    // Open takes the file name in the key argument; later calls pass key_ there instead.
    if (manager_.call(recman::kOpen, position_, buffer_, length_, key, 0) != recman::kOk) die("open " + name);
    // The buffer is sized from the length that open leaves in length_, since reads need room for a
    // whole record.
    buffer_.assign(length_, 0);
  }
  ~Manager() { manager_.call(recman::kClose, position_, buffer_, length_, key_, 0); }

  void insert_all(const std::vector<std::vector<std::uint8_t>>& records) {
    for (std::size_t n = 0; n < records.size(); ++n) {
      if (n % kBatch == 0) call(recman::kBeginTransaction);
      buffer_ = records[n];
      if (call(recman::kInsert) != recman::kOk) die("insert");
      // Ends a batch at n = 999, 1999 and so on. The second test closes a last batch that is
      // shorter than kBatch.
      if (n % kBatch == kBatch - 1 || n + 1 == records.size()) call(recman::kEndTransaction);
    }
  }
  // Returns a sum of bytes, so that the reading cannot be left out.
  std::size_t scan() {
    std::size_t records = 0, check = 0;
    // The loop stops on any status but kOk, so the count below is what tells the end of the file
    // from an early failure.
    for (recman::Status status = call(recman::kGetFirst); status == recman::kOk; status = call(recman::kGetNext)) {
      ++records;
      // Byte 20 lies past the key and within both record lengths.
      check += buffer_[20];
    }
    if (records != kRecords) die("scan read " + std::to_string(records));
    return check;
  }

 private:
  recman::Status call(int operation) { return manager_.call(operation, position_, buffer_, length_, key_, 0); }

  // Declared before manager_, which is constructed from it and so has to be destroyed first.
  platform::DirectoryFiles files_;
  recman::RecordManager manager_;
  std::array<std::uint8_t, recman::kPositionBlockSize> position_{};
  std::vector<std::uint8_t> buffer_;
  std::vector<std::uint8_t> key_ = std::vector<std::uint8_t>(12, ' ');
  std::uint16_t length_ = 0;
};

// The same work on a file of the same format, through SQLite's API alone.
class Direct {
 public:
  Direct(const std::string& path, const recman::FileDefinition& definition) : definition_(definition) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) die("open " + path);
    // With these two settings each commit waits for the disk and truncates the journal rather than
    // deleting it, so the batch size weighs heavily on the insert time.
    exec("PRAGMA journal_mode=TRUNCATE");
    exec("PRAGMA synchronous=FULL");
    prepare(&insert_, "INSERT INTO records(key, data) VALUES (?1, ?2)");
    // Where keys repeat, seq settles the order among equal ones; unique keys need no second
    // column.
    prepare(&scan_, definition.duplicates ? "SELECT seq, key, data FROM records ORDER BY key, seq"
                                          : "SELECT seq, key, data FROM records ORDER BY key");
  }
  ~Direct() {
    // Statements go first, because sqlite3_close refuses to close a connection that still has
    // them.
    sqlite3_finalize(insert_);
    sqlite3_finalize(scan_);
    sqlite3_close(db_);
  }

  void insert_all(const std::vector<std::vector<std::uint8_t>>& records) {
    for (std::size_t n = 0; n < records.size(); ++n) {
      if (n % kBatch == 0) exec("BEGIN IMMEDIATE");
      const auto& record = records[n];
      // SQLITE_STATIC makes SQLite read the caller's bytes without a copy, so records must stay
      // unchanged until the step is done. Parameters count from 1, result columns from 0.
      sqlite3_bind_blob(insert_, 1, record.data() + definition_.key_offset, definition_.key_length, SQLITE_STATIC);
      sqlite3_bind_blob(insert_, 2, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
      if (sqlite3_step(insert_) != SQLITE_DONE) die("direct insert");
      // A statement that has been stepped must be reset before it can be bound again for the next
      // record.
      sqlite3_reset(insert_);
      if (n % kBatch == kBatch - 1 || n + 1 == records.size()) exec("COMMIT");
    }
  }
  std::size_t scan() {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(definition_.record_length));
    std::size_t records = 0, check = 0;
    while (sqlite3_step(scan_) == SQLITE_ROW) {
      // The column's pointer is valid only until the next step, and the copy gives this side a
      // record in its own buffer too.
      std::memcpy(buffer.data(), sqlite3_column_blob(scan_, 2), buffer.size());
      ++records;
      check += buffer[20];
    }
    // Rewinds the statement, so that the next timed scan starts at the first row, and ends its
    // read.
    sqlite3_reset(scan_);
    if (records != kRecords) die("direct scan read " + std::to_string(records));
    return check;
  }

 private:
  void exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      die(std::string(sql) + ": " + sqlite3_errmsg(db_));
  }
  void prepare(sqlite3_stmt** statement, const char* sql) {
    if (sqlite3_prepare_v2(db_, sql, -1, statement, nullptr) != SQLITE_OK) die(sql);
  }

  recman::FileDefinition definition_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* scan_ = nullptr;
};

// Times are for the whole run: 0.5 s over 100,000 records prints as 5.00 us/record. A ratio above
// 1 means the record manager was slower.
void report(const char* what, double managed, double direct) {
  std::printf("%-34s %8.3f s %7.2f us/record   direct %8.3f s %7.2f us/record   ratio %.2f\n", what, managed,
              managed * 1e6 / kRecords, direct, direct * 1e6 / kRecords, managed / direct);
}

}  // namespace

int main() {
  std::string directory = (std::filesystem::temp_directory_path() / "bench_recman-XXXXXX").string();
  // mkdtemp writes the real name over the X's in place, so directory holds the created path from
  // here on.
  if (::mkdtemp(directory.data()) == nullptr) die("mkdtemp");
  // Each side gets its own file of each kind, told apart by the first letter.
  for (const char* name : {"ITEMS.DAT", "ITEMS2.DAT", "SALES.DAT", "SALES2.DAT"}) {
    const bool items = name[0] == 'I';
    if (recman::create_data_file(directory + "/" + name, items ? kItems : kSales) != recman::kOk) die(name);
  }
  const auto items = make_records(kItems, kRecords);
  const auto sales = make_records(kSales, kRecords / 10);

  std::size_t check = 0;
  {
    Manager managed(directory, "ITEMS.DAT");
    Direct direct(directory + "/ITEMS2.DAT", kItems);
    // Inserts are timed once: item keys are unique, so inserting the same records again would
    // fail.
    const double managed_insert = seconds_of([&] { managed.insert_all(items); });
    const double direct_insert = seconds_of([&] { direct.insert_all(items); });
    report("insert 100,000 items", managed_insert, direct_insert);
    // Warm both files' pages in the operating system's cache first.
    check += managed.scan() + direct.scan();
    const double managed_scan = best_of(kRuns, [&] { check += managed.scan(); });
    const double direct_scan = best_of(kRuns, [&] { check += direct.scan(); });
    report("scan 100,000 items (best of 5)", managed_scan, direct_scan);
    std::printf("goal: scan within 1.5x of the direct scan: %s (%.2fx)\n",
                managed_scan <= 1.5 * direct_scan ? "met" : "MISSED", managed_scan / direct_scan);
  }
  {
    Manager managed(directory, "SALES.DAT");
    Direct direct(directory + "/SALES2.DAT", kSales);
    const double managed_insert = seconds_of([&] { managed.insert_all(sales); });
    const double direct_insert = seconds_of([&] { direct.insert_all(sales); });
    report("insert 100,000 sales (10 per item)", managed_insert, direct_insert);
    const double managed_scan = best_of(kRuns, [&] { check += managed.scan(); });
    const double direct_scan = best_of(kRuns, [&] { check += direct.scan(); });
    report("scan 100,000 sales (best of 5)", managed_scan, direct_scan);
  }
  // Both blocks have ended by now, so the files are closed before their directory is removed.
  std::filesystem::remove_all(directory);
  // Printing the sum gives the scans a visible result, which keeps the compiler from dropping
  // them.
  std::printf("(checksum %zu)\n", check);
  return 0;
}
