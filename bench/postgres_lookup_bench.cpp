// The F1 list of items on PostgreSQL over 1,000,000 items made by `invdata
// generate` and copied into a schema of the benchmark's own throw-away
// server (which syncs as a business's server does) with `invdata migrate`.
//
// The program is the list window itself (lookup::choose_item) on the
// database's store over the scripted keyboard. The item lookup is the list
// opened on a field that shows an item number, timed from F1 until the
// window is drawn and asks for a key: its first page from that number on,
// for numbers from all over the key range, and for an empty field. The
// floor reads the same page with libpq in one prepared query; the item
// numbers the program shows are compared with the floor's. A search by two
// words in the list is timed too, from the last letter typed ahead until the
// list is drawn again, beside a floor that finds the same page with one
// query through the trigram index of the text the store keeps beside each
// record; the rows shown must hold both words and the floor's item numbers.
//
// Each step runs many times, program and floor in turn; medians with the
// spread (fastest to slowest).
//
// Goal: the item lookup within 20 ms.
//
//   bench_pg_lookup [DIR]   DIR: a directory of 1,000,000 generated items
//                           (made there by invdata generate when it has none)
#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/program.h"
#include "bench_server.h"
#include "bench_support.h"
#include "data/records.h"
#include "lookup/lists.h"
#include "platform/scripted.h"
#include "recman/postgres_store.h"

namespace {

namespace fs = std::filesystem;
using namespace inv;
using bench::Clock;
using bench::die;
namespace keys = platform::keys;

constexpr long kItems = 1'000'000;
constexpr const char* kSchema = "lookup";
constexpr int kLookups = 41;  // 40 numbers from all over the key range, and an empty field
constexpr int kSearches = 24;
constexpr int kPage = 17;
constexpr int kFirstRow = 7;
constexpr std::size_t kKeyLength = data::Layout<data::ItemRecord>::key_length;

// Pairs of words of the generated descriptions, each in a share of them.
const char* const kWordPairs[][2] = {{"WOOD", "SCREW"}, {"HEX", "NUT"},     {"PAINT", "ROLLER"},
                                     {"DUCT", "TAPE"},  {"GARDEN", "HOSE"}, {"SAFETY", "GLASSES"}};

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The scripted keyboard with a clock on it: when the program asked for each
// key, when it had it, and the rows the list showed when it asked.
class KeyClock : public platform::ScriptedBackend {
 public:
  struct Read {
    Clock::time_point asked, taken;
    std::vector<std::string> rows;  // each from the item number on, as shown
  };

  platform::Key read_key(const platform::Video& video) override {
    Read read{Clock::now(), {}, {}};
    for (int row = kFirstRow; row < kFirstRow + kPage; ++row) {
      std::string text = video.row_text(row).substr(2, 77);
      if (text.find_first_not_of(' ') != std::string::npos) read.rows.push_back(std::move(text));
    }
    const platform::Key key = ScriptedBackend::read_key(video);
    read.taken = Clock::now();
    reads_.push_back(std::move(read));
    return key;
  }
  std::vector<Read> take() { return std::exchange(reads_, {}); }

 private:
  std::vector<Read> reads_;
};

std::string number_of(const std::string& row) { return row.substr(0, kKeyLength); }
std::string description_of(const std::string& row) { return row.substr(kKeyLength + 2, 25); }

// The same page read straight with libpq: the first records from a key on.
class Floor {
 public:
  Floor() : table_(database_.table_of(kSchema, "MQINVMAS.DAT")) {
    const Oid bytea = 17;
    database_.checked(
        PQprepare(
            database_.connection(), "page",
            ("SELECT key FROM " + table_ + " WHERE key >= $1 ORDER BY key LIMIT " + std::to_string(kPage)).c_str(), 1,
            &bytea),
        "prepare the floor's page");
    const Oid texts[2] = {25, 25};
    database_.checked(PQprepare(database_.connection(), "words",
                                ("SELECT key FROM " + table_ +
                                 " WHERE text LIKE $1 AND text LIKE $2 ORDER BY key LIMIT " + std::to_string(kPage))
                                    .c_str(),
                                2, texts),
                      "prepare the floor's search");
  }

  std::vector<std::string> page_from(const std::string& key) {
    const char* value = key.data();
    const int length = static_cast<int>(key.size()), binary = 1;
    return numbers_of(database_.checked(PQexecPrepared(database_.connection(), "page", 1, &value, &length, &binary, 1),
                                        "the floor's page"));
  }

  // The first page of the items whose text holds both words, through the
  // trigram index of the text column the store keeps beside each record.
  std::vector<std::string> page_of(const char* first, const char* second) {
    const std::string patterns[2] = {std::string("%") + first + "%", std::string("%") + second + "%"};
    const char* values[2] = {patterns[0].c_str(), patterns[1].c_str()};
    return numbers_of(database_.checked(PQexecPrepared(database_.connection(), "words", 2, values, nullptr, nullptr, 1),
                                        "the floor's search"));
  }

  // The first eight characters of item numbers from all over the key range,
  // as an operator types part of a number.
  std::vector<std::string> spread_numbers(int count) {
    const bench::PgResult rows = database_.checked(
        PQexecParams(database_.connection(),
                     ("SELECT substr(key, 1, 8) FROM (SELECT key, row_number() OVER (ORDER BY key) AS n FROM " +
                      table_ + ") k WHERE n % " + std::to_string(kItems / count) + " = 1 ORDER BY key")
                         .c_str(),
                     0, nullptr, nullptr, nullptr, nullptr, 1),
        "the floor's numbers");
    return numbers_of(rows);
  }

 private:
  static std::vector<std::string> numbers_of(const bench::PgResult& rows) {
    std::vector<std::string> numbers;
    for (int row = 0; row < PQntuples(rows.get()); ++row) {
      numbers.emplace_back(PQgetvalue(rows.get(), row, 0), static_cast<std::size_t>(PQgetlength(rows.get(), row, 0)));
    }
    return numbers;
  }

  bench::Database database_;
  std::string table_;
};

struct Spread {
  double median = 0, low = 0, high = 0;
};

Spread spread_of(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  if (times.empty()) return {};
  return {times[times.size() / 2], times.front(), times.back()};
}

void print_times(const char* what, const std::vector<double>& times) {
  const Spread spread = spread_of(times);
  std::printf("  %-52s %8.2f ms (%6.2f-%7.2f)\n", what, spread.median, spread.low, spread.high);
}

std::string prepare_directory(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : (fs::temp_directory_path() / "bench-lookup-1000000").string();
  if (!fs::exists(fs::path(dir) / "MQINVMAS.DAT")) {
    std::printf("making %ld items in %s ...\n", kItems, dir.c_str());
    bench::run_child({INVDATA_BINARY, "generate", dir, std::to_string(kItems)});
  }
  std::ofstream(fs::path(dir) / "MQINVTAS.DAT") << " 0.0000 N  N \r\n";
  std::ofstream(fs::path(dir) / "MQINVPCT.DAT") << " 1.1000  0.9000\r\n";
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) die("usage: bench_pg_lookup [DIR]");
  bench::run_beside_own_server(argc, argv);
  const std::string dir = prepare_directory(argc, argv);
  const auto copying = Clock::now();
  bench::migrate(dir, kSchema);
  std::printf("%ld items copied into the database in %.1f s\n", kItems, bench::seconds_since(copying));

  Floor floor;
  std::vector<std::string> numbers = floor.spread_numbers(kLookups - 1);
  numbers.push_back("");
  KeyClock keyboard;
  platform::DirectoryFiles files(dir);
  app::Program program(keyboard, files,
                       recman::make_postgres_store({.connection = bench::server_connection(), .schema = kSchema}));
  data::Session& session = program.session();
  if (session.files.open(session.files.items) != 0) die("cannot open the item master");

  std::vector<double> lookups, floor_lookups, searches, floor_searches;
  int differing = 0;
  // Each number once before the clocks, as a list opened before.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& number : numbers) {
      keyboard.press(keys::kEsc);
      const auto start = Clock::now();
      if (lookup::choose_item(session, number)) die("the list chose an item");
      const std::vector<KeyClock::Read> reads = keyboard.take();
      std::string key = number;
      if (!key.empty()) key.resize(kKeyLength, ' ');
      const auto floor_start = Clock::now();
      const std::vector<std::string> expected = floor.page_from(key);
      const double floor_ms = ms_between(floor_start, Clock::now());
      if (round == 0) continue;
      lookups.push_back(ms_between(start, reads.at(0).asked));
      floor_lookups.push_back(floor_ms);
      std::vector<std::string> shown;
      for (const std::string& row : reads.at(0).rows) shown.push_back(number_of(row));
      if (shown != expected) ++differing;
    }
  }
  int wrong_matches = 0;
  for (int n = 0; n < kSearches; ++n) {
    const auto& words = kWordPairs[static_cast<std::size_t>(n) % std::size(kWordPairs)];
    const std::string typed = std::string(words[0]) + " " + words[1];
    keyboard.press(keys::kF1);
    for (char c : typed) keyboard.type_ahead(std::string(1, c));
    keyboard.press(keys::kEsc);
    if (lookup::choose_item(session, "")) die("the list chose an item");
    const std::vector<KeyClock::Read> reads = keyboard.take();
    // Read 0 takes F1, then one read for each letter; the one after the
    // last letter shows the matches.
    const KeyClock::Read& shown = reads.at(typed.size() + 1);
    searches.push_back(ms_between(reads.at(typed.size()).taken, shown.asked));
    const auto floor_start = Clock::now();
    const std::vector<std::string> expected = floor.page_of(words[0], words[1]);
    floor_searches.push_back(ms_between(floor_start, Clock::now()));
    std::vector<std::string> found;
    bool sound = !shown.rows.empty();
    for (const std::string& row : shown.rows) {
      const std::string description = description_of(row);
      sound =
          sound && description.find(words[0]) != std::string::npos && description.find(words[1]) != std::string::npos;
      found.push_back(number_of(row));
    }
    if (!sound || found != expected) ++wrong_matches;
  }
  session.files.close(session.files.items);
  session.files.stop();

  std::printf("F1 list of items over %ld items on PostgreSQL (a local socket); %s\n", kItems,
              bench::machine_load().c_str());
  print_times("item lookup, program (F1 until drawn):", lookups);
  print_times("item lookup, floor (libpq, one query):", floor_lookups);
  std::printf("  the same item numbers as the floor: %s\n", differing == 0 ? "yes" : "NO");
  print_times("two-word search, program (last letter until drawn):", searches);
  print_times("two-word search, floor (libpq, one query):", floor_searches);
  std::printf("  every row shown holds both words, the same item numbers as the floor: %s\n",
              wrong_matches == 0 ? "yes" : "NO");
  const double median = spread_of(lookups).median;
  std::printf("goal: the item lookup within 20 ms, the same items: %s\n",
              bench::verdict(median <= 20 && differing == 0));
  return 0;
}
