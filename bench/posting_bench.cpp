// Posting the purchases and sales of `invdata generate` (N/10 of each; by
// default 100,000 of each into 1,000,000 items), as the program posts them
// (a Program over the scripted keyboard: purchases, then sales, each
// transaction's item update, its ledger entry and its deletion committed
// together in batches), beside a floor: the same updates, ledger rows and
// deletes in one transaction over the same files with the SQLite API, with
// the journal and sync settings of the data files, the emptied files
// compacted after it as the program compacts them. Both are timed from
// opening the files until they are closed, each in a process of its own on
// a fresh copy of the generated directory; the item masters and the ledgers
// they leave are compared row by row. Medians of interleaved pairs with the
// spread of their ratios.
//
// Then the program posts again while another station opens an item and
// saves a price change of it as the item price screen does (the item read
// again in a transaction of its own, with its ledger entry): once with a
// save every 20 ms, then, PAIRS times, with a save a little less than the
// longest batch apart, which meets a batch near its largest commit. The
// longest and the typical waits of those reads and saves are reported.
//
// Goals: the program within 1.5 times the floor; no read or save of another
// station waiting more than half a second.
//
//   bench_posting [ITEMS] [PAIRS]    (defaults 1,000,000 and 5)
//   bench_posting program|floor DIR  (internal) posts once; writes the seconds
//   bench_posting station DIR PAUSE  (internal) saves until stopped; writes the waits
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "bench_support.h"
#include "data/data_files.h"
#include "data/ledger.h"
#include "data/records.h"
#include "data/saves.h"
#include "platform/files.h"
#include "platform/scripted.h"
#include "stock/posting.h"

namespace {

namespace fs = std::filesystem;
using namespace inv;
using bench::Clock;
using bench::die;

// The four files, as the program opens them.
std::array<data::DataFile*, 4> four_files(data::DataFiles& data) {
  return {&data.items, &data.sales, &data.purchases, &data.ledger};
}

// --- The program ---------------------------------------------------------------

double run_program(const std::string& dir) {
  bench::RealClockBackend backend;
  platform::DirectoryFiles files(dir);
  app::Program program(backend, files);
  data::Session& session = program.session();
  data::DataFiles& data = session.files;
  const auto start = Clock::now();
  for (data::DataFile* file : four_files(data)) {
    if (data.open(*file) != 0) die("cannot open " + file->name);
  }
  stock::post_purchases(session);
  stock::post_sales(session);
  for (data::DataFile* file : four_files(data)) data.close(*file);
  data.stop();
  return bench::seconds_since(start);
}

// --- The floor -----------------------------------------------------------------

class Floor {
 public:
  explicit Floor(const std::string& dir) {
    if (sqlite3_open_v2((dir + "/MQINVMAS.DAT").c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
      die("floor cannot open the item master");
    }
    exec("ATTACH DATABASE '" + dir + "/MQINVPUR.DAT' AS purchases");
    exec("ATTACH DATABASE '" + dir + "/MQINVSAL.DAT' AS sales");
    exec("ATTACH DATABASE '" + dir + "/MQINVLED.DAT' AS ledger");
    for (const char* schema : {"main", "purchases", "sales", "ledger"}) {
      exec(std::string("PRAGMA ") + schema + ".journal_mode=TRUNCATE");
      exec(std::string("PRAGMA ") + schema + ".synchronous=FULL");
      // Twice the program's write cache: the floor has no other station to
      // let in, and a larger cache only makes it faster.
      exec(std::string("PRAGMA ") + schema + ".cache_size=-65536");
    }
    find_ = prepare("SELECT seq, data FROM main.records WHERE key = ?1");
    update_ = prepare("UPDATE main.records SET data = ?1 WHERE seq = ?2");
    add_entry_ = prepare("INSERT INTO ledger.records(key, data) VALUES (?1, ?2)");
  }
  ~Floor() {
    for (sqlite3_stmt* statement : {find_, update_, add_entry_}) sqlite3_finalize(statement);
    sqlite3_close(db_);
  }

  // Everything in one transaction; the ledger is new, as generated.
  void post() {
    exec("BEGIN IMMEDIATE");
    post_file<data::PurchaseRecord>("purchases", data::LedgerKind::kPurchase, data::LedgerKind::kPurchaseDropped,
                                    [](data::ItemRecord& item, const data::PurchaseRecord& purchase) {
                                      stock::post_purchase(item, purchase.quantity, purchase.unit_cost);
                                      return data::LedgerRecord{.reference = purchase.reference,
                                                                .quantity = purchase.quantity,
                                                                .unit_value = purchase.unit_cost};
                                    });
    post_file<data::SaleRecord>("sales", data::LedgerKind::kSale, data::LedgerKind::kSaleDropped,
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
    add_entry(own, {}, {});
    exec("COMMIT");
    // As the program does, the emptied files are made small again.
    exec("VACUUM purchases");
    exec("VACUUM sales");
  }

 private:
  // One transaction's work: its item read, changed and written back, its
  // ledger entry, and the transaction deleted; for an item not on file, an
  // entry that says so. What else posting writes for a transaction belongs
  // here too.
  template <class Record, class Apply>
  void post_one(sqlite3_stmt* remove, std::int64_t seq, const std::string& bytes, data::LedgerKind kind,
                data::LedgerKind dropped, const Apply& apply) {
    const Record transaction = data::decode<Record>(as_span(bytes));
    sqlite3_bind_blob(find_, 1, bytes.data(), 12, SQLITE_STATIC);
    if (sqlite3_step(find_) == SQLITE_ROW) {
      const sqlite3_int64 item_seq = sqlite3_column_int64(find_, 0);
      item_bytes_ = column(find_, 1);
      const std::string before = item_bytes_;
      data::ItemRecord item = data::decode<data::ItemRecord>(as_span(item_bytes_));
      data::LedgerRecord entry = apply(item, transaction);
      data::store_all(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(item_bytes_.data()), item_bytes_.size()),
                      item);
      sqlite3_bind_blob(update_, 1, item_bytes_.data(), static_cast<int>(item_bytes_.size()), SQLITE_STATIC);
      sqlite3_bind_int64(update_, 2, item_seq);
      if (sqlite3_step(update_) != SQLITE_DONE) die("floor update");
      sqlite3_reset(update_);
      entry.item_no = transaction.item_no;
      entry.kind = data::kind_text(kind);
      sqlite3_reset(find_);
      add_entry(entry, before, item_bytes_);
    } else {
      sqlite3_reset(find_);
      data::ItemRecord none;
      data::LedgerRecord entry = apply(none, transaction);
      entry.cost_of_sales = 0;
      entry.item_no = transaction.item_no;
      entry.kind = data::kind_text(dropped);
      add_entry(entry, {}, {});
    }
    sqlite3_bind_int64(remove, 1, seq);
    if (sqlite3_step(remove) != SQLITE_DONE) die("floor delete");
    sqlite3_reset(remove);
  }

  // Numbers the entry (but the own record), stamps it as the program's
  // posting is stamped and inserts it with the item bytes before and after
  // (the bytes of no item when empty).
  void add_entry(data::LedgerRecord& entry, const std::string& before, const std::string& after) {
    const platform::DateTime when = stamp_.local_time();
    const platform::Station station = stamp_.station();
    entry.date = when.date;
    entry.time = when.time;
    entry.user = station.user;
    entry.terminal = station.terminal;
    if (entry.sequence.empty()) entry.sequence = data::sequence_text(++entries_);
    std::string bytes(data::Layout<data::LedgerRecord>::length, ' ');
    const std::span<std::uint8_t> row(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
    data::store_all(row, entry);
    const auto images = data::Layout<data::LedgerRecord>::images();
    if (!before.empty()) bytes.replace(images[0].offset, before.size(), before);
    if (!after.empty()) bytes.replace(images[1].offset, after.size(), after);
    sqlite3_bind_blob(add_entry_, 1, bytes.data(), static_cast<int>(data::Layout<data::LedgerRecord>::key_length),
                      SQLITE_STATIC);
    sqlite3_bind_blob(add_entry_, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    if (sqlite3_step(add_entry_) != SQLITE_DONE) die("floor ledger insert");
    sqlite3_reset(add_entry_);
  }

  template <class Record, class Apply>
  void post_file(const std::string& schema, data::LedgerKind kind, data::LedgerKind dropped, const Apply& apply) {
    sqlite3_stmt* walk = prepare("SELECT seq, data FROM " + schema + ".records ORDER BY key, seq");
    sqlite3_stmt* remove = prepare("DELETE FROM " + schema + ".records WHERE seq = ?1");
    // The walk is read first: deleting under an open SELECT of the same
    // table is not what posting does.
    std::vector<std::pair<sqlite3_int64, std::string>> waiting;
    while (sqlite3_step(walk) == SQLITE_ROW) waiting.emplace_back(sqlite3_column_int64(walk, 0), column(walk, 1));
    for (const auto& [seq, bytes] : waiting) post_one<Record>(remove, seq, bytes, kind, dropped, apply);
    sqlite3_finalize(walk);
    sqlite3_finalize(remove);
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
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db_));
    return statement;
  }
  void exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db_));
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* find_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
  sqlite3_stmt* add_entry_ = nullptr;
  std::string item_bytes_;
  std::uint64_t entries_ = 0;
  platform::ScriptedBackend stamp_;  // the date, time and station the program's posting has
};

double run_floor(const std::string& dir) {
  const auto start = Clock::now();
  {
    Floor floor(dir);
    floor.post();
  }
  return bench::seconds_since(start);
}

// --- Another station -------------------------------------------------------------

volatile std::sig_atomic_t stopped = 0;

// The other station's pauses between saves: often, and a little less than
// the longest batch.
constexpr int kOftenMs = 20;
constexpr int kSparseMs = static_cast<int>(stock::kLongestPostingBatch.count()) - 100;

// Every PAUSE milliseconds, opens an item and saves a price change of it
// as the item price screen does: the four files open, the item read when
// its form opens, then saved with its ledger entry in a transaction of its
// own that reads it again; until SIGTERM. Then writes, for each, the
// milliseconds the read took and those the save took from asking for the
// files to its commit, and a line "busy N" for the saves that gave up
// waiting.
int run_station(const std::string& dir, int pause_ms) {
  std::signal(SIGTERM, [](int) { stopped = 1; });
  platform::DirectoryFiles files(dir);
  recman::RecordManager manager(files);
  data::DataFiles data(manager);
  for (data::DataFile* file : four_files(data)) {
    if (data.open(*file) != 0) die("station cannot open " + file->name);
  }
  const data::ItemEntry entry{data::LedgerKind::kPrice, platform::local_now(), platform::this_station()};
  std::vector<std::pair<double, double>> waits;
  int busy = 0;
  for (int i = 0; !stopped; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    if (stopped) break;
    // The first item, and one from the middle of the key range.
    const auto start = Clock::now();
    const recman::Status read = i % 2 == 0 ? data.get_first(data.items) : data.get_greater_or_equal(data.items, "M");
    if (!data.found(read)) die("station cannot read its item");
    const double read_ms = bench::seconds_since(start) * 1e3;
    const auto save_start = Clock::now();
    const data::Saved saved = data::save_changes(
        data, data.items,
        [&] {
          data.items.decode();
          data.items.working.price += 0.25;
          data.items.store(&data::ItemRecord::price);
        },
        entry);
    if (saved == data::Saved::kBusy) {
      ++busy;
    } else if (saved != data::Saved::kDone) {
      die("the station's item is gone");
    }
    waits.emplace_back(read_ms, bench::seconds_since(save_start) * 1e3);
  }
  for (data::DataFile* file : four_files(data)) data.close(*file);
  data.stop();
  for (const auto& [read_ms, save_ms] : waits) std::printf("%.3f %.3f\n", read_ms, save_ms);
  std::printf("busy %d\n", busy);
  return 0;
}

// --- The driver ----------------------------------------------------------------

// A fresh copy of the generated files for one run.
std::string fresh_copy(const std::string& generated, const std::string& run) {
  fs::remove_all(run);
  fs::copy(generated, run);
  return run;
}

bench::Timing child_run(const char* who, const std::string& dir) {
  const bench::ChildRun run = bench::run_child({bench::self(), who, dir});
  return {std::atof(run.output.c_str()), run.peak_kib};
}

// What another station's reads and saves met while the program posted.
struct StationSaves {
  std::vector<double> reads, saves;  // milliseconds, sorted
  int busy = 0;                      // saves that gave up waiting

  void add(const StationSaves& more) {
    reads.insert(reads.end(), more.reads.begin(), more.reads.end());
    saves.insert(saves.end(), more.saves.begin(), more.saves.end());
    busy += more.busy;
    std::sort(reads.begin(), reads.end());
    std::sort(saves.begin(), saves.end());
  }
};

// The program posting while another station opens and saves an item every
// pause_ms.
StationSaves saves_beside_posting(const std::string& dir, int pause_ms) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) die("pipe");
  const pid_t station = ::fork();
  if (station == 0) {
    ::dup2(pipe_ends[1], STDOUT_FILENO);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    const std::string path = bench::self(), pause = std::to_string(pause_ms);
    ::execl(path.c_str(), path.c_str(), "station", dir.c_str(), pause.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  child_run("program", dir);
  ::kill(station, SIGTERM);
  std::string output;
  char chunk[4096];
  for (ssize_t n; (n = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0;)
    output.append(chunk, static_cast<std::size_t>(n));
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(station, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("the station failed");
  StationSaves met;
  for (std::size_t at = 0; at < output.size();) {
    const std::size_t end = output.find('\n', at);
    if (output.compare(at, 5, "busy ") == 0) {
      met.busy = std::atoi(output.c_str() + at + 5);
    } else {
      char* save = nullptr;
      met.reads.push_back(std::strtod(output.c_str() + at, &save));
      met.saves.push_back(std::strtod(save, nullptr));
    }
    at = end == std::string::npos ? output.size() : end + 1;
  }
  met.add({});
  return met;
}

// The waits of one way of saving, and whether they keep within 500 ms.
bool print_waits(int pause_ms, const char* runs, const StationSaves& met) {
  const auto figures = [](const std::vector<double>& waits) {
    char text[96];
    std::snprintf(text, sizeof text, "median %.1f ms, 99th %.1f ms, longest %.1f ms", waits[waits.size() / 2],
                  waits[waits.size() * 99 / 100], waits.back());
    return std::string(text);
  };
  std::printf("  another station opening and saving an item every %d ms, %zu times in %s:\n", pause_ms,
              met.saves.size(), runs);
  if (met.saves.empty()) {
    std::printf("    none: the posting ends first\n");
    return true;
  }
  std::printf("    opening the item: %s\n", figures(met.reads).c_str());
  std::printf("    saving its price: %s; %d gave up waiting\n", figures(met.saves).c_str(), met.busy);
  return met.reads.back() <= 500 && met.saves.back() <= 500 && met.busy == 0;
}

int drive(long items, int pairs) {
  const std::string top = bench::temporary_directory("bench_posting");
  const std::string generated = top + "/generated";
  bench::run_child({INVDATA_BINARY, "generate", generated, std::to_string(items)});
  std::printf("posting %ld purchases and %ld sales into %ld items, medians of %d interleaved pairs; %s\n", items / 10,
              items / 10, items, pairs, bench::machine_load().c_str());
  const std::string program_dir = top + "/program", floor_dir = top + "/floor";
  bool same = true;
  const bench::Pairs measured = bench::run_pairs(
      pairs, [&] { return child_run("program", fresh_copy(generated, program_dir)); },
      [&] { return child_run("floor", fresh_copy(generated, floor_dir)); },
      [&] {
        // In key order: the ledger's own record is inserted after the first
        // batch by the program and last by the floor, so only the sequences
        // differ.
        for (const char* file : {"MQINVMAS.DAT", "MQINVLED.DAT", "MQINVPUR.DAT", "MQINVSAL.DAT"}) {
          same = same && bench::same_rows(program_dir + "/" + file, floor_dir + "/" + file,
                                          "SELECT key, data FROM records ORDER BY key, seq");
        }
      });
  std::printf("  program (a batch ends after %lld ms, or sooner for another station): %8.3f s, peak %ld KiB\n",
              static_cast<long long>(stock::kLongestPostingBatch.count()), measured.program_median(),
              measured.program_peak_kib());
  std::printf("  floor (one transaction):                                            %8.3f s, peak %ld KiB\n",
              measured.floor_median(), measured.floor_peak_kib());
  std::printf("  ratio %s, the same items, ledger and transaction files: %s\n", bench::ratio_text(measured).c_str(),
              same ? "yes" : "NO");

  // Saves close together end every batch early; saves a little less than
  // a batch apart each meet a batch near its longest, with the most pages
  // to write at its commit.
  const bool often =
      print_waits(kOftenMs, "one posting", saves_beside_posting(fresh_copy(generated, program_dir), kOftenMs));
  StationSaves sparse;
  for (int run = 0; run < pairs; ++run) sparse.add(saves_beside_posting(fresh_copy(generated, program_dir), kSparseMs));
  const std::string runs = std::to_string(pairs) + " postings";
  const bool seldom = print_waits(kSparseMs, runs.c_str(), sparse);
  std::printf("%s at the end\n", bench::machine_load().c_str());
  std::printf("goal: posting within 1.5x of the one-transaction floor, the same rows: %s\n",
              bench::verdict(measured.ratio() <= 1.5 && same));
  std::printf("goal: no read or save of another station waiting more than 500 ms: %s\n",
              bench::verdict(often && seldom));
  fs::remove_all(top);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (argc == 3 && (what == "program" || what == "floor")) {
    std::printf("%.6f\n", what == "program" ? run_program(argv[2]) : run_floor(argv[2]));
    return 0;
  }
  if (argc == 4 && what == "station") return run_station(argv[2], std::atoi(argv[3]));
  if (argc > 3) die("usage: bench_posting [ITEMS] [PAIRS]");
  return drive(argc > 1 ? std::atol(argv[1]) : 1'000'000, argc > 2 ? std::atoi(argv[2]) : 5);
}
