// Posting on PostgreSQL: the purchases and sales of `invdata generate` (by
// default 10,000 of each into 100,000 items), copied for each run into a
// fresh schema of the benchmark's own throw-away server (which syncs as a
// business's server does) with `invdata migrate`, outside the clocks.
//
// The program (a Program over the scripted keyboard with the real clock on
// the database's store) posts the purchases, then the sales, as processing
// does: each transaction's item update, its ledger entry and its deletion
// committed together in batches. Two floors do the same updates, ledger
// inserts and deletes with libpq in one transaction, with statements
// prepared once and parameters and results in binary:
// - one statement at a time, reading each transaction's item as it comes,
//   as a caller that asks for one record at a time must;
// - pipelined: both transaction files and their items read by three
//   queries first, then every write sent without waiting for the one
//   before, a few hundred to each round trip.
// Each side is timed from connecting until its work is committed and the
// connection closed. The item masters, ledgers and transaction files they
// leave are compared row by row. Medians of interleaved runs with the
// spread of their ratios.
//
// Goal: the program within 1.5 times the faster floor.
//
//   bench_pg_posting [ITEMS] [PAIRS]    (defaults 100,000 and 5)
#include <arpa/inet.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/program.h"
#include "bench_server.h"
#include "bench_support.h"
#include "data/data_files.h"
#include "data/records.h"
#include "platform/files.h"
#include "posting_rows.h"
#include "recman/postgres_store.h"
#include "stock/posting.h"

namespace {

namespace fs = std::filesystem;
using namespace inv;
using bench::Clock;
using bench::die;

constexpr const char* kFiles[] = {"MQINVMAS.DAT", "MQINVPUR.DAT", "MQINVSAL.DAT", "MQINVLED.DAT"};

// --- The program ---------------------------------------------------------------

double run_program(const std::string& settings_dir, const std::string& schema) {
  bench::RealClockBackend backend;
  platform::DirectoryFiles files(settings_dir);
  app::Program program(backend, files,
                       recman::make_postgres_store({.connection = bench::server_connection(), .schema = schema}));
  data::Session& session = program.session();
  data::DataFiles& data = session.files;
  const std::vector<data::DataFile*> four = {&data.items, &data.sales, &data.purchases, &data.ledger};
  const auto start = Clock::now();
  for (data::DataFile* file : four) {
    if (data.open(*file) != 0) die("cannot open " + file->name);
  }
  stock::post_purchases(session);
  stock::post_sales(session);
  for (data::DataFile* file : four) data.close(*file);
  data.stop();
  return bench::seconds_since(start);
}

// --- The floors ----------------------------------------------------------------

constexpr Oid kInt8 = 20;
constexpr Oid kBytea = 17;

// Binary parameters of one statement: bytes as they are, integers in
// network order.
class Parameters {
 public:
  Parameters& bytes(std::string_view value) {
    values_[count_] = value.data();
    lengths_[count_++] = static_cast<int>(value.size());
    return *this;
  }
  Parameters& integer(std::int64_t value) {
    const std::uint64_t host = static_cast<std::uint64_t>(value);
    const std::uint32_t high = htonl(static_cast<std::uint32_t>(host >> 32)),
                        low = htonl(static_cast<std::uint32_t>(host));
    std::memcpy(integers_[count_], &high, 4);
    std::memcpy(integers_[count_] + 4, &low, 4);
    values_[count_] = integers_[count_];
    lengths_[count_++] = 8;
    return *this;
  }
  int count() const { return count_; }
  const char* const* values() const { return values_; }
  const int* lengths() const { return lengths_; }
  const int* formats() const { return kBinary; }

 private:
  static constexpr int kBinary[2] = {1, 1};
  const char* values_[2] = {};
  int lengths_[2] = {};
  char integers_[2][8] = {};
  int count_ = 0;
};

std::int64_t integer_at(const PGresult* result, int row, int column) {
  std::uint32_t high = 0, low = 0;
  std::memcpy(&high, PQgetvalue(result, row, column), 4);
  std::memcpy(&low, PQgetvalue(result, row, column) + 4, 4);
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(ntohl(high)) << 32) | ntohl(low));
}

std::string bytes_at(const PGresult* result, int row, int column) {
  return {PQgetvalue(result, row, column), static_cast<std::size_t>(PQgetlength(result, row, column))};
}

struct Row {
  std::int64_t seq;
  std::string data;
};

class Floor {
 public:
  enum class Way { kOneAtATime, kPipelined };

  Floor(Way way, const std::string& schema) : way_(way) {
    items_ = database_.table_of(schema, "MQINVMAS.DAT");
    purchases_ = database_.table_of(schema, "MQINVPUR.DAT");
    sales_ = database_.table_of(schema, "MQINVSAL.DAT");
    const std::string ledger = database_.table_of(schema, "MQINVLED.DAT");
    prepare("find", "SELECT seq, data FROM " + items_ + " WHERE key = $1", {kBytea});
    prepare("update", "UPDATE " + items_ + " SET data = $2 WHERE seq = $1", {kInt8, kBytea});
    prepare("enter", "INSERT INTO " + ledger + "(key, data) VALUES ($1, $2)", {kBytea, kBytea});
    prepare("drop_purchase", "DELETE FROM " + purchases_ + " WHERE seq = $1", {kInt8});
    prepare("drop_sale", "DELETE FROM " + sales_ + " WHERE seq = $1", {kInt8});
  }

  void post() {
    database_.execute("BEGIN");
    const std::vector<Row> purchases = walk(purchases_), sales = walk(sales_);
    if (way_ == Way::kPipelined) {
      read_items();
      if (PQenterPipelineMode(database_.connection()) != 1) die("the floor cannot pipeline");
    }
    for (const Row& purchase : purchases) {
      post_one(purchase, "drop_purchase", [&](std::string_view item) { return rows_.purchase(purchase.data, item); });
    }
    for (const Row& sale : sales) {
      post_one(sale, "drop_sale", [&](std::string_view item) { return rows_.sale(sale.data, item); });
    }
    enter(rows_.own_record());
    if (way_ == Way::kPipelined) {
      if (PQsendQueryParams(database_.connection(), "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) != 1) {
        die("the floor cannot commit");
      }
      ++sent_;
      collect();
      if (PQexitPipelineMode(database_.connection()) != 1) die("the floor cannot leave its pipeline");
    } else {
      database_.execute("COMMIT");
    }
  }

 private:
  // Statements sent before their results are read, in pipelined posting.
  static constexpr int kPipelineDepth = 300;

  void prepare(const char* name, const std::string& sql, const std::vector<Oid>& types) {
    database_.checked(
        PQprepare(database_.connection(), name, sql.c_str(), static_cast<int>(types.size()), types.data()),
        std::string("prepare ") + name);
  }

  std::vector<Row> walk(const std::string& table) {
    const bench::PgResult rows = database_.checked(
        PQexecParams(database_.connection(), ("SELECT seq, data FROM " + table + " ORDER BY key, seq").c_str(), 0,
                     nullptr, nullptr, nullptr, nullptr, 1),
        "the floor's walk");
    std::vector<Row> walked;
    for (int row = 0; row < PQntuples(rows.get()); ++row)
      walked.push_back({integer_at(rows.get(), row, 0), bytes_at(rows.get(), row, 1)});
    return walked;
  }

  // Every item a transaction names, in one query, kept by key.
  void read_items() {
    const bench::PgResult rows =
        database_.checked(PQexecParams(database_.connection(),
                                       ("SELECT seq, key, data FROM " + items_ + " WHERE key IN (SELECT key FROM " +
                                        purchases_ + " UNION SELECT key FROM " + sales_ + ")")
                                           .c_str(),
                                       0, nullptr, nullptr, nullptr, nullptr, 1),
                          "the floor's items");
    for (int row = 0; row < PQntuples(rows.get()); ++row)
      items_read_[bytes_at(rows.get(), row, 1)] = {integer_at(rows.get(), row, 0), bytes_at(rows.get(), row, 2)};
  }

  // The transaction's item: read now, one at a time; from those read
  // before, pipelined. Empty data when it is not on file.
  Row item_of(std::string_view key) {
    if (way_ == Way::kPipelined) {
      const auto found = items_read_.find(std::string(key));
      return found == items_read_.end() ? Row{0, {}} : found->second;
    }
    Parameters parameters;
    parameters.bytes(key);
    const bench::PgResult found =
        database_.checked(PQexecPrepared(database_.connection(), "find", parameters.count(), parameters.values(),
                                         parameters.lengths(), parameters.formats(), 1),
                          "the floor's find");
    if (PQntuples(found.get()) == 0) return {0, {}};
    return {integer_at(found.get(), 0, 0), bytes_at(found.get(), 0, 1)};
  }

  // One transaction's work: its item read, changed and written back, its
  // ledger entry, and the transaction deleted. What else posting writes for
  // a transaction belongs here too.
  template <class Post>
  void post_one(const Row& transaction, const char* drop, const Post& post) {
    const std::string_view key(transaction.data.data(), data::Layout<data::ItemRecord>::key_length);
    const Row item = item_of(key);
    const bench::PostingRows::Posted posted = post(item.data);
    if (!posted.item.empty()) {
      Parameters parameters;
      parameters.integer(item.seq).bytes(posted.item);
      run("update", parameters);
      if (way_ == Way::kPipelined) items_read_[std::string(key)].data = posted.item;
    }
    enter(posted.entry);
    Parameters parameters;
    parameters.integer(transaction.seq);
    run(drop, parameters);
  }

  void enter(const std::string& entry) {
    Parameters parameters;
    parameters.bytes(std::string_view(entry).substr(0, data::Layout<data::LedgerRecord>::key_length)).bytes(entry);
    run("enter", parameters);
  }

  // A write that changes one row: at once, or into the pipeline.
  void run(const char* statement, const Parameters& parameters) {
    PGconn* connection = database_.connection();
    if (way_ == Way::kOneAtATime) {
      const bench::PgResult done =
          database_.checked(PQexecPrepared(connection, statement, parameters.count(), parameters.values(),
                                           parameters.lengths(), parameters.formats(), 1),
                            statement);
      if (std::strcmp(PQcmdTuples(done.get()), "1") != 0) die(std::string(statement) + " changed no row");
      return;
    }
    if (PQsendQueryPrepared(connection, statement, parameters.count(), parameters.values(), parameters.lengths(),
                            parameters.formats(), 1) != 1) {
      die(std::string(statement) + ": " + PQerrorMessage(connection));
    }
    if (++sent_ == kPipelineDepth) collect();
  }

  // Ends the pipeline's round trip and checks every result in it.
  void collect() {
    PGconn* connection = database_.connection();
    if (PQpipelineSync(connection) != 1) die("the floor cannot sync its pipeline");
    for (; sent_ > 0; --sent_) {
      const bench::PgResult done = database_.checked(PQgetResult(connection), "a pipelined write");
      const char* changed = PQcmdTuples(done.get());
      if (*changed != '\0' && std::strcmp(changed, "1") != 0) die("a pipelined write changed no row");
      if (PQgetResult(connection) != nullptr) die("a pipelined write gave two results");
    }
    database_.checked(PQgetResult(connection), "the pipeline's sync");
  }

  Way way_;
  bench::Database database_;
  std::string items_, purchases_, sales_;
  bench::PostingRows rows_;
  std::unordered_map<std::string, Row> items_read_;
  int sent_ = 0;
};

double run_floor(Floor::Way way, const std::string& schema) {
  const auto start = Clock::now();
  {
    Floor floor(way, schema);
    floor.post();
  }
  return bench::seconds_since(start);
}

// --- The driver ----------------------------------------------------------------

int drive(long items, int pairs) {
  const std::string top = bench::temporary_directory("bench_pg_posting");
  const std::string generated = top + "/generated", settings = top + "/settings";
  bench::run_child({INVDATA_BINARY, "generate", generated, std::to_string(items)});
  // The program's settings and screens stay in a directory; its data files are on the server.
  fs::create_directory(settings);
  for (const auto& entry : fs::directory_iterator(generated)) {
    if (entry.path().extension() != ".DAT") fs::copy(entry.path(), settings / entry.path().filename());
  }
  std::printf(
      "posting %ld purchases and %ld sales into %ld items on PostgreSQL (a local socket), medians of %d "
      "interleaved runs; %s\n",
      items / 10, items / 10, items, pairs, bench::machine_load().c_str());

  bench::Database database;
  int runs = 0;
  const auto fresh = [&] {
    const std::string schema = "posting_" + std::to_string(++runs);
    bench::migrate(generated, schema);
    return schema;
  };
  bool same = true;
  std::string program_schema, floor_schema;
  const auto compare_and_drop = [&] {
    for (const char* file : kFiles) same = same && database.same_rows(program_schema, floor_schema, file);
    database.drop_schema(program_schema);
    database.drop_schema(floor_schema);
  };
  const auto program = [&] {
    program_schema = fresh();
    return bench::Timing{run_program(settings, program_schema), 0};
  };
  const auto floor = [&](Floor::Way way) {
    floor_schema = fresh();
    return bench::Timing{run_floor(way, floor_schema), 0};
  };
  const bench::Pairs one_at_a_time = bench::run_pairs(
      pairs, program, [&] { return floor(Floor::Way::kOneAtATime); }, compare_and_drop);
  const bench::Pairs pipelined = bench::run_pairs(
      pairs, program, [&] { return floor(Floor::Way::kPipelined); }, compare_and_drop);
  fs::remove_all(top);

  const auto line = [](const char* which, const bench::Pairs& measured) {
    std::printf("  beside the floor %-28s program %7.3f s, floor %7.3f s, ratio %s\n", which, measured.program_median(),
                measured.floor_median(), bench::ratio_text(measured).c_str());
  };
  std::printf("  (the program ends a batch after %lld ms, or sooner for another station)\n",
              static_cast<long long>(stock::kLongestPostingBatch.count()));
  line("that sends one at a time:", one_at_a_time);
  line("that pipelines:", pipelined);
  std::printf("  the same items, ledger and transaction files: %s\n", same ? "yes" : "NO");
  std::printf("%s at the end\n", bench::machine_load().c_str());
  const bench::Pairs& faster = pipelined.floor_median() < one_at_a_time.floor_median() ? pipelined : one_at_a_time;
  std::printf("goal: posting within 1.5x of the faster floor, the same rows: %s\n",
              bench::verdict(faster.ratio() <= 1.5 && same));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3) die("usage: bench_pg_posting [ITEMS] [PAIRS]");
  bench::run_beside_own_server(argc, argv);
  return drive(argc > 1 ? std::atol(argv[1]) : 100'000, argc > 2 ? std::atoi(argv[2]) : 5);
}
