// A scan of the item master on PostgreSQL: every item read in key order
// through the record manager (Get First, then Get Next to the end of the
// file) beside a floor that reads the same records with libpq in one query
// of binary results, and beside one that reads them in queries of 512
// records, as the record manager's store does, which shows how much of the
// difference is the way of reading. `invdata generate` makes the items and `invdata
// migrate` copies them into a schema of the benchmark's own throw-away
// server, which syncs as a business's server does. Both sides have their
// connection open and the file's pages warm before their clocks start; each
// copies every record it reads into its place in an array of its own, and
// the two arrays are compared byte for byte after every pair. Medians of
// interleaved pairs with the spread of their ratios, a series beside each
// floor.
//
// Goal: the record manager within 1.5 times the floor that reads in one query.
//
//   bench_pg_scan [ITEMS] [PAIRS]    (defaults 100,000 and 7)
#include <libpq-fe.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_server.h"
#include "bench_support.h"
#include "data/records.h"
#include "recman/postgres_store.h"
#include "recman/record_manager.h"

namespace {

using namespace inv;
using bench::Clock;
using bench::die;

constexpr const char* kSchema = "scan";
constexpr const char* kItemMaster = "MQINVMAS.DAT";
constexpr std::size_t kRecordLength = data::Layout<data::ItemRecord>::length;

// The records a scan read, one after another in the order read; a scan
// starts it again.
struct ScanOutput {
  std::vector<std::uint8_t> bytes;
  std::size_t records = 0;

  explicit ScanOutput(long items) : bytes(static_cast<std::size_t>(items) * kRecordLength) {}
  void take(const std::uint8_t* record, std::size_t length) {
    if (length != kRecordLength || (records + 1) * kRecordLength > bytes.size()) die("a record of the wrong size");
    std::memcpy(bytes.data() + records++ * kRecordLength, record, kRecordLength);
  }
};

class ManagedScan {
 public:
  ManagedScan() : manager_(recman::make_postgres_store({.connection = bench::server_connection(), .schema = kSchema})) {
    std::vector<std::uint8_t> name(kItemMaster, kItemMaster + std::strlen(kItemMaster));
    if (manager_.call(recman::kOpen, position_, buffer_, length_, name, 0) != recman::kOk) die("cannot open the items");
    buffer_.assign(kRecordLength, 0);
    length_ = static_cast<std::uint16_t>(kRecordLength);
  }
  ~ManagedScan() { manager_.call(recman::kClose, position_, buffer_, length_, key_, 0); }

  bench::Timing scan(ScanOutput& output) {
    output.records = 0;
    const auto start = Clock::now();
    recman::Status status = call(recman::kGetFirst);
    for (; status == recman::kOk; status = call(recman::kGetNext)) output.take(buffer_.data(), length_);
    const double seconds = bench::seconds_since(start);
    if (status != recman::kEndOfFile) die("the scan ended with status " + std::to_string(recman::number(status)));
    return {seconds, 0};
  }

 private:
  recman::Status call(int operation) {
    length_ = static_cast<std::uint16_t>(kRecordLength);
    return manager_.call(operation, position_, buffer_, length_, key_, 0);
  }

  recman::RecordManager manager_;
  std::array<std::uint8_t, recman::kPositionBlockSize> position_{};
  std::vector<std::uint8_t> buffer_;
  std::vector<std::uint8_t> key_ = std::vector<std::uint8_t>(data::Layout<data::ItemRecord>::key_length, ' ');
  std::uint16_t length_ = 0;
};

class FloorScan {
 public:
  // In one query; or in queries of 512 records, each going on from the last
  // key of the one before, as a reader that holds no query open between
  // its reads must (the record manager's store reads so).
  enum class Way { kOneQuery, kBatches };
  static constexpr int kBatch = 512;

  explicit FloorScan(Way way) : way_(way) {
    const std::string table = database_.table_of(kSchema, kItemMaster);
    const std::string limit = " ORDER BY key LIMIT " + std::to_string(kBatch);
    prepare("scan", "SELECT key, data FROM " + table + (way == Way::kOneQuery ? " ORDER BY key" : limit), 0);
    prepare("scan_after", "SELECT key, data FROM " + table + " WHERE key > $1" + limit, 1);
  }

  bench::Timing scan(ScanOutput& output) {
    output.records = 0;
    const auto start = Clock::now();
    bench::PgResult rows = database_.checked(
        PQexecPrepared(database_.connection(), "scan", 0, nullptr, nullptr, nullptr, 1), "the floor's scan");
    for (;;) {
      const int count = PQntuples(rows.get());
      for (int row = 0; row < count; ++row) {
        output.take(reinterpret_cast<const std::uint8_t*>(PQgetvalue(rows.get(), row, 1)),
                    static_cast<std::size_t>(PQgetlength(rows.get(), row, 1)));
      }
      if (way_ == Way::kOneQuery || count < kBatch) break;
      const char* key = PQgetvalue(rows.get(), count - 1, 0);
      const int length = PQgetlength(rows.get(), count - 1, 0);
      const int binary = 1;
      rows = database_.checked(PQexecPrepared(database_.connection(), "scan_after", 1, &key, &length, &binary, 1),
                               "the floor's scan");
    }
    return {bench::seconds_since(start), 0};
  }

 private:
  void prepare(const char* name, const std::string& sql, int parameters) {
    const Oid bytea = 17;
    database_.checked(PQprepare(database_.connection(), name, sql.c_str(), parameters, &bytea), "prepare the scan");
  }

  Way way_;
  bench::Database database_;
};

int drive(long items, int pairs) {
  const std::string top = bench::temporary_directory("bench_pg_scan");
  bench::run_child({INVDATA_BINARY, "generate", top, std::to_string(items)});
  bench::migrate(top, kSchema);
  std::filesystem::remove_all(top);

  std::printf("a scan of %ld items on PostgreSQL (a local socket), medians of %d interleaved pairs; %s\n", items, pairs,
              bench::machine_load().c_str());
  ManagedScan managed;
  ScanOutput managed_output(items), floor_output(items);
  // Each reads the whole file once before the clocks: its pages in the
  // server's and the system's caches, every statement prepared.
  managed.scan(managed_output);
  bool same = true;
  const auto measure = [&](FloorScan::Way way) {
    FloorScan floor(way);
    floor.scan(floor_output);
    return bench::run_pairs(
        pairs, [&] { return managed.scan(managed_output); }, [&] { return floor.scan(floor_output); },
        [&] {
          same = same && managed_output.records == static_cast<std::size_t>(items) &&
                 floor_output.records == managed_output.records && managed_output.bytes == floor_output.bytes;
        });
  };
  const bench::Pairs one_query = measure(FloorScan::Way::kOneQuery);
  const bench::Pairs batches = measure(FloorScan::Way::kBatches);
  const auto line = [&](const char* which, const bench::Pairs& measured) {
    std::printf("  beside the floor %-30s record manager %6.3f s, floor %6.3f s (%4.2f us an item), ratio %s\n", which,
                measured.program_median(), measured.floor_median(),
                measured.floor_median() * 1e6 / static_cast<double>(items), bench::ratio_text(measured).c_str());
  };
  line("that reads in one query:", one_query);
  line("that reads in batches of 512:", batches);
  std::printf("  the same records in the same order: %s\n", same ? "yes" : "NO");
  std::printf("%s at the end\n", bench::machine_load().c_str());
  std::printf("goal: the scan within 1.5x of the floor that reads in one query, the same records: %s\n",
              bench::verdict(one_query.ratio() <= 1.5 && same));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3) die("usage: bench_pg_scan [ITEMS] [PAIRS]");
  bench::run_beside_own_server(argc, argv);
  return drive(argc > 1 ? std::atol(argv[1]) : 100'000, argc > 2 ? std::atoi(argv[2]) : 7);
}
