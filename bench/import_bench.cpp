// invdata import of 10,000, 100,000 and 1,000,000 items from the CSV file
// that invdata export writes of `invdata generate` items, into an empty item
// master, beside a floor that writes the same rows straight into an empty
// item master with the SQLite API: the same key and record bytes in the same
// order, each with its row of the text index, in one transaction, with the
// journal and sync settings of the data files. The import is timed as its process runs; the floor from opening the
// file until it is closed, its rows read from the generated file before.
// Both files are compared row by row (sequence, key and record; the text
// index's rows). Medians of
// interleaved pairs with the spread of their ratios, and each side's peak
// resident memory.
//
// Goals: the import within 2 times the floor at 1,000,000 items; its peak
// memory the same at every size (within 10 %).
//
//   bench_import [LARGEST] [PAIRS]   sizes from 10,000 up to LARGEST (1,000,000)
//   bench_import floor SOURCE TARGET (internal) writes SOURCE's rows into TARGET
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "bench_support.h"
#include "recman/record_manager.h"
#include "recman/text_search.h"

namespace {

namespace fs = std::filesystem;
using namespace inv;
using bench::Clock;
using bench::die;

struct Row {
  std::string key, data;
};

sqlite3* open_file(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) die("cannot open " + path);
  return db;
}

void exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db));
}

// Every row of a data file in the order given.
std::vector<std::vector<std::string>> rows_of(const std::string& path, const char* sql) {
  sqlite3* db = open_file(path, SQLITE_OPEN_READONLY);
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &select, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db));
  std::vector<std::vector<std::string>> rows;
  while (sqlite3_step(select) == SQLITE_ROW) {
    std::vector<std::string>& row = rows.emplace_back();
    for (int column = 0; column < sqlite3_column_count(select); ++column) {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(select, column));
      row.emplace_back(bytes, static_cast<std::size_t>(sqlite3_column_bytes(select, column)));
    }
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  return rows;
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db));
  return statement;
}

double write_floor(const std::string& source, const std::string& target) {
  // The import adds the rows in the order of the CSV file, which export
  // writes in key order.
  const auto rows = rows_of(source, "SELECT key, data FROM records ORDER BY key");
  const auto start = Clock::now();
  sqlite3* db = open_file(target, SQLITE_OPEN_READWRITE);
  exec(db, "PRAGMA journal_mode=TRUNCATE");
  exec(db, "PRAGMA synchronous=FULL");
  // Each record's row of the text index goes in beside it, as it does
  // whenever a record is added: its stretch of the record, folded.
  recman::FileDefinition indexed;
  sqlite3_stmt* stretch = prepare(db, "SELECT text_offset, text_length FROM text_index");
  if (sqlite3_step(stretch) != SQLITE_ROW) die("the empty item master has no text index");
  indexed.text_offset = sqlite3_column_int(stretch, 0);
  indexed.text_length = sqlite3_column_int(stretch, 1);
  sqlite3_finalize(stretch);
  sqlite3_stmt* insert = prepare(db, "INSERT INTO records(key, data) VALUES (?1, ?2)");
  sqlite3_stmt* index = prepare(db, "INSERT INTO records_text(rowid, text, key) VALUES (?1, ?2, ?3)");
  exec(db, "BEGIN IMMEDIATE");
  for (const auto& row : rows) {
    sqlite3_bind_blob(insert, 1, row[0].data(), static_cast<int>(row[0].size()), SQLITE_STATIC);
    sqlite3_bind_blob(insert, 2, row[1].data(), static_cast<int>(row[1].size()), SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) die(sqlite3_errmsg(db));
    sqlite3_reset(insert);
    const std::string text =
        recman::indexed_text(indexed, std::span(reinterpret_cast<const std::uint8_t*>(row[1].data()), row[1].size()));
    sqlite3_bind_int64(index, 1, sqlite3_last_insert_rowid(db));
    sqlite3_bind_text(index, 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    sqlite3_bind_blob(index, 3, row[0].data(), static_cast<int>(row[0].size()), SQLITE_STATIC);
    if (sqlite3_step(index) != SQLITE_DONE) die(sqlite3_errmsg(db));
    sqlite3_reset(index);
  }
  exec(db, "COMMIT");
  sqlite3_finalize(insert);
  sqlite3_finalize(index);
  sqlite3_close(db);
  return bench::seconds_since(start);
}

// An empty item master, made the way the program makes it.
std::string empty_item_master(const std::string& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  bench::run_child({INVDATA_BINARY, "create", dir});
  return dir + "/MQINVMAS.DAT";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "floor") {
    std::printf("%.6f\n", write_floor(argv[2], argv[3]));
    return 0;
  }
  const long largest = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  const int pairs = argc > 2 ? std::atoi(argv[2]) : 5;
  if (largest < 10'000 || pairs < 1) die("usage: bench_import [LARGEST] [PAIRS]");
  const std::string top = bench::temporary_directory("bench_import");
  std::printf("invdata import of the item master, medians of %d interleaved pairs; %s\n", pairs,
              bench::machine_load().c_str());
  std::printf("%9s %10s %10s %-18s %13s %13s %s\n", "items", "import", "floor", "ratio (spread)", "import peak",
              "floor peak", "same rows");
  bool within = true, same = true;
  std::vector<long> peaks;
  for (long items = 10'000; items <= largest; items *= 10) {
    const std::string generated = top + "/generated";
    fs::remove_all(generated);
    bench::run_child({INVDATA_BINARY, "generate", generated, std::to_string(items)});
    const std::string source = generated + "/MQINVMAS.DAT", csv = top + "/items.csv";
    bench::run_child({INVDATA_BINARY, "export", source, csv});
    const std::string imported = top + "/imported", floor = top + "/floor";
    const bench::Pairs measured = bench::run_pairs(
        pairs,
        [&] {
          const std::string target = empty_item_master(imported);
          const auto start = Clock::now();
          const bench::ChildRun run = bench::run_child({INVDATA_BINARY, "import", target, csv});
          return bench::Timing{bench::seconds_since(start), run.peak_kib};
        },
        [&] {
          const std::string target = empty_item_master(floor);
          const bench::ChildRun run = bench::run_child({bench::self(), "floor", source, target});
          return bench::Timing{std::atof(run.output.c_str()), run.peak_kib};
        },
        [&] {
          same = same &&
                 bench::same_rows(imported + "/MQINVMAS.DAT", floor + "/MQINVMAS.DAT",
                                  "SELECT seq, key, data FROM records ORDER BY seq") &&
                 bench::same_rows(imported + "/MQINVMAS.DAT", floor + "/MQINVMAS.DAT",
                                  "SELECT id, c0, c1 FROM records_text_content ORDER BY id");
        });
    peaks.push_back(measured.program_peak_kib());
    if (items == largest || items * 10 > largest) within = measured.ratio() <= 2.0;
    std::printf("%9ld %8.3f s %8.3f s %-18s %9ld KiB %9ld KiB %s\n", items, measured.program_median(),
                measured.floor_median(), bench::ratio_text(measured).c_str(), measured.program_peak_kib(),
                measured.floor_peak_kib(), same ? "yes" : "NO");
    std::fflush(stdout);
  }
  const double memory = static_cast<double>(peaks.back()) / static_cast<double>(peaks.front());
  std::printf("%s at the end\n", bench::machine_load().c_str());
  std::printf("goal: the import within 2x of the floor at the largest size, the same rows: %s\n",
              bench::verdict(within && same));
  std::printf("goal: import peak memory the same at every size (within 10%%): %.2fx, %s\n", memory,
              bench::verdict(memory <= 1.10));
  fs::remove_all(top);
  return 0;
}
