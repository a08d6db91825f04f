// The F1 list of items over 1,000,000 items made by `invdata generate`:
// the first page by number, from F1 until the window is drawn and waits for
// a key; a page move (PgDn or PgUp) until the next page is drawn; a search
// by two words, from the last letter typed until the list is drawn; a page
// move among the words' matches.
//
// The program is the list window itself (lookup::choose_item) over the
// scripted keyboard, timed from the moment it has a key to the moment it
// asks for the next; the words are typed ahead, so that the list is looked
// up once, for both. The floor does the same work straight in SQLite on the
// same file: the same page read with one query by key; or the records the
// trigram index finds, put in key order by their keys and read from the
// first until a page holds every word; and the same rows of text made with
// snprintf. Every page the program shows is compared with the floor's, byte
// for byte.
//
// A search by words learns the keys of the records it finds and keeps them.
// The first search of a run is measured on programs of their own that have
// learnt nothing, against a floor that reads each key by its seq from the
// index's copy of the keys, as the list does; later
// searches, once every pair of words has been searched, against a floor
// that has every key at hand. The pairs go round in turn, so that no search
// finds the last one's matches kept.
//
// Each step runs as a pair, program then floor, many times; the medians
// count, with the spread (fastest to slowest).
//
// Goals: the first page within 20 ms, a page move within 5 ms, a two-word
// search within 50 ms.
//
//   bench_lookup [DIR]   DIR: a directory of 1,000,000 generated items
//                        (made there by invdata generate when it has none)
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/program.h"
#include "bench_support.h"
#include "data/records.h"
#include "lookup/lists.h"
#include "platform/files.h"
#include "platform/scripted.h"
#include "recman/text_search.h"

namespace {

namespace fs = std::filesystem;
using namespace inv;
using bench::Clock;
using bench::die;
namespace keys = platform::keys;

constexpr long kItems = 1'000'000;
constexpr int kOpenings = 40;
constexpr int kColdSearches = 24;
constexpr int kPageMoves = 10;  // down and then as many up, each opening
constexpr std::size_t kPage = 17;
constexpr int kFirstRow = 7;

// Pairs of words of the generated descriptions, each in a share of them.
const char* const kWordPairs[][2] = {{"WOOD", "SCREW"},  {"HEX", "NUT"},        {"PAINT", "ROLLER"}, {"DUCT", "TAPE"},
                                     {"GARDEN", "HOSE"}, {"SAFETY", "GLASSES"}, {"COPY", "PAPER"},   {"BALL", "VALVE"}};

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The scripted keyboard with a clock on it: when each key was handed over,
// and when the program next asked for one, with the list rows it showed.
class TimedKeyboard : public platform::ScriptedBackend {
 public:
  struct Step {
    Clock::time_point key_taken, next_asked;
    std::vector<std::string> rows;  // the list as shown when the next key was asked for
  };
  platform::Key read_key(const platform::Video& video) override {
    const auto asked = Clock::now();
    if (!steps_.empty() && !steps_.back().done) {
      steps_.back().step.next_asked = asked;
      for (int row = kFirstRow; row < kFirstRow + static_cast<int>(kPage); ++row) {
        std::string text = video.row_text(row).substr(2, 77);
        text.erase(text.find_last_not_of(' ') + 1);
        if (!text.empty()) steps_.back().step.rows.push_back(text);
      }
      steps_.back().done = true;
    }
    platform::Key key = ScriptedBackend::read_key(video);
    steps_.push_back({{Clock::now(), {}, {}}, false});
    return key;
  }
  // Starts a step now, before the program has a key: the opening of the list.
  void start_step() { steps_.push_back({{Clock::now(), {}, {}}, false}); }
  Step last() const { return steps_.size() >= 2 ? steps_[steps_.size() - 2].step : Step{}; }
  std::vector<Step> take_steps() {
    std::vector<Step> steps;
    for (auto& entry : steps_) {
      if (entry.done) steps.push_back(std::move(entry.step));
    }
    steps_.clear();
    return steps;
  }

 private:
  struct Entry {
    Step step;
    bool done;
  };
  std::vector<Entry> steps_;
};

// --- The floor -----------------------------------------------------------------

// One read transaction for all the reads of a step, as the list has.
class ReadTransaction {
 public:
  explicit ReadTransaction(sqlite3* db) : db_(db) { sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr); }
  ~ReadTransaction() { sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr); }
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  sqlite3* db_;
};

class Floor {
  // An item number's bytes; they compare as unsigned bytes.
  using Key = std::array<unsigned char, 12>;

 public:
  explicit Floor(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) die("floor: open");
    prepare(from_key_, "SELECT data FROM records WHERE key >= ?1 ORDER BY key LIMIT ?2");
    prepare(after_key_, "SELECT data FROM records WHERE key > ?1 ORDER BY key LIMIT ?2");
    prepare(before_key_, "SELECT data FROM records WHERE key < ?1 ORDER BY key DESC LIMIT ?2");
    prepare(match_, "SELECT rowid FROM records_text WHERE records_text MATCH ?1");
    prepare(by_seq_, "SELECT data FROM records WHERE seq = ?1");
    prepare(key_of_, "SELECT c1 FROM records_text_content WHERE id = ?1");
    prepare(all_keys_, "SELECT seq, key FROM records ORDER BY key");
  }
  ~Floor() {
    for (sqlite3_stmt* statement : {from_key_, after_key_, before_key_, match_, by_seq_, key_of_, all_keys_}) {
      sqlite3_finalize(statement);
    }
    sqlite3_close(db_);
  }

  // The page that starts at the first key (the list opened on an empty field).
  std::vector<std::string> first_page() { return rows_of(from_key_, ""); }
  // The page after a key, or the one before it, as PgDn and PgUp show them
  // in the middle of the file.
  std::vector<std::string> page_after(const std::string& key) { return rows_of(after_key_, key); }
  std::vector<std::string> page_before(const std::string& key) {
    std::vector<std::string> rows = rows_of(before_key_, key);
    std::reverse(rows.begin(), rows.end());
    return rows;
  }

  // The first page of the items whose description holds both words: the
  // records the trigram index finds put in key order by their keys, and
  // read from the first on, each checked for the words, until a page is
  // full. Warm, the keys of every record are known beforehand; cold, each is
  // read by its seq from the index's copy.
  std::vector<std::string> first_page_of(const char* first, const char* second, bool warm) {
    const ReadTransaction transaction(db_);
    if (warm && keys_.empty()) {
      while (sqlite3_step(all_keys_) == SQLITE_ROW) {
        const auto seq = static_cast<std::size_t>(sqlite3_column_int64(all_keys_, 0));
        if (seq >= keys_.size()) keys_.resize(seq + 1);
        std::memcpy(keys_[seq].data(), sqlite3_column_blob(all_keys_, 1), 12);
      }
      sqlite3_reset(all_keys_);
    }
    const std::string query = trigrams(first, second);
    std::vector<std::pair<Key, sqlite3_int64>> found;
    sqlite3_bind_text(match_, 1, query.c_str(), -1, SQLITE_STATIC);
    while (sqlite3_step(match_) == SQLITE_ROW) {
      const sqlite3_int64 seq = sqlite3_column_int64(match_, 0);
      if (warm) {
        found.emplace_back(keys_[static_cast<std::size_t>(seq)], seq);
        continue;
      }
      sqlite3_bind_int64(key_of_, 1, seq);
      if (sqlite3_step(key_of_) == SQLITE_ROW) {
        Key key;
        std::memcpy(key.data(), sqlite3_column_blob(key_of_, 0), 12);
        found.emplace_back(key, seq);
      }
      sqlite3_reset(key_of_);
    }
    sqlite3_reset(match_);
    const auto before = [](const auto& a, const auto& b) {
      const int order = std::memcmp(a.first.data(), b.first.data(), a.first.size());
      return order != 0 ? order < 0 : a.second < b.second;
    };
    // Only the first few are needed in order; the rest only should the
    // first ones not hold both words after all.
    const auto sorted = found.begin() + static_cast<std::ptrdiff_t>(std::min(found.size(), 4 * kPage));
    std::partial_sort(found.begin(), sorted, found.end(), before);
    std::vector<std::string> rows;
    for (std::size_t n = 0; n < found.size() && rows.size() < kPage; ++n) {
      if (found.begin() + static_cast<std::ptrdiff_t>(n) == sorted) std::sort(sorted, found.end(), before);
      sqlite3_bind_int64(by_seq_, 1, found[n].second);
      if (sqlite3_step(by_seq_) == SQLITE_ROW) {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(by_seq_, 0));
        const std::string description(data + 12, 25);
        if (description.find(first) != std::string::npos && description.find(second) != std::string::npos) {
          rows.push_back(row_of(data));
        }
      }
      sqlite3_reset(by_seq_);
    }
    return rows;
  }

 private:
  void prepare(sqlite3_stmt*& statement, const char* sql) {
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) die(std::string("floor: ") + sql);
  }

  // The query the list asks: every trigram of both words once, in order.
  static std::string trigrams(const std::string& first, const std::string& second) {
    std::set<std::string> all;
    for (const std::string& word : {first, second}) {
      for (std::size_t i = 0; i + 3 <= word.size(); ++i) all.insert(word.substr(i, 3));
    }
    std::string query;
    for (const std::string& trigram : all) query += (query.empty() ? "\"" : " \"") + trigram + "\"";
    return query;
  }

  std::vector<std::string> rows_of(sqlite3_stmt* statement, const std::string& key) {
    std::string padded = key;
    if (!padded.empty()) padded.resize(12, ' ');
    sqlite3_bind_blob(statement, 1, padded.data(), static_cast<int>(padded.size()), SQLITE_STATIC);
    sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(kPage));
    std::vector<std::string> rows;
    const ReadTransaction transaction(db_);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      rows.push_back(row_of(static_cast<const char*>(sqlite3_column_blob(statement, 0))));
    }
    sqlite3_reset(statement);
    return rows;
  }

  // A number cut (not rounded) to its decimals, right-aligned, as the item
  // forms show it.
  static void put_cut(std::string& row, double value, int width, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals + 3, value);
    text[std::strlen(text) - 3] = '\0';
    row.append(static_cast<std::size_t>(std::max(0, width - static_cast<int>(std::strlen(text)))), ' ');
    row += text;
  }

  static std::string row_of(const char* record) {
    double on_hand = 0, price = 0;
    std::memcpy(&on_hand, record + 126, 8);
    std::memcpy(&price, record + 55, 8);
    std::string row(record, 12);
    row += "  ";
    row.append(record + 12, 25);
    row += "  ";
    row.append(record + 37, 3);
    row += "  ";
    put_cut(row, on_hand, 11, 2);
    row += "  ";
    put_cut(row, price, 10, 3);
    return row;
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt *from_key_ = nullptr, *after_key_ = nullptr, *before_key_ = nullptr;
  sqlite3_stmt *match_ = nullptr, *by_seq_ = nullptr, *key_of_ = nullptr, *all_keys_ = nullptr;
  std::vector<Key> keys_;  // by seq, once the warm search has read them
};

// --- Figures -------------------------------------------------------------------

struct Pairs {
  std::vector<double> program, floor;
  int differing = 0;  // pages the two showed differently
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void report(const char* step, const Pairs& pairs, double goal_ms) {
  const auto [program_min, program_max] = std::minmax_element(pairs.program.begin(), pairs.program.end());
  const auto [floor_min, floor_max] = std::minmax_element(pairs.floor.begin(), pairs.floor.end());
  const double program = median(pairs.program), floor = median(pairs.floor);
  std::printf("  %-28s %5zu  %8.2f ms (%6.2f-%7.2f)  %8.2f ms (%6.2f-%7.2f)  %5.2f  %5.0f ms  %-4s %s\n", step,
              pairs.program.size(), program, *program_min, *program_max, floor, *floor_min, *floor_max,
              floor > 0 ? program / floor : 0, goal_ms, program <= goal_ms ? "met" : "MISS",
              pairs.differing == 0 ? "yes" : "NO");
}

// Trailing blanks aside, as the program's screen shows a row.
std::vector<std::string> shown(std::vector<std::string> rows) {
  for (auto& row : rows) row.erase(row.find_last_not_of(' ') + 1);
  return rows;
}

void prepare_directory(const std::string& dir) {
  if (!fs::exists(fs::path(dir) / "MQINVMAS.DAT")) {
    std::printf("making %ld items in %s ...\n", kItems, dir.c_str());
    bench::run_child({INVDATA_BINARY, "generate", dir, std::to_string(kItems)});
  }
  std::ofstream(fs::path(dir) / "MQINVTAS.DAT") << " 0.0000 N  N \r\n";
  std::ofstream(fs::path(dir) / "MQINVPCT.DAT") << " 1.1000  0.9000\r\n";
}

// One opening of the list on an empty field: page moves by number, F1, the
// two words typed ahead, a page down among the matches, Esc. Returns the steps in that order: the opening, each
// page move, F1, each letter, the page among the matches.
std::vector<TimedKeyboard::Step> open_list(data::Session& session, TimedKeyboard& keyboard, const std::string& typed,
                                           int page_moves) {
  for (int move = 0; move < page_moves; ++move) keyboard.press(keys::kPgDn);
  for (int move = 0; move < page_moves; ++move) keyboard.press(keys::kPgUp);
  keyboard.press(keys::kF1);
  // Typed ahead: the list is looked up once, after the last letter, when no
  // key waits any more.
  for (char c : typed) keyboard.type_ahead(std::string(1, c));
  keyboard.press(keys::kPgDn);
  keyboard.press(keys::kEsc);
  keyboard.start_step();
  if (lookup::choose_item(session, "")) die("the list chose an item");
  return keyboard.take_steps();
}

double step_ms(const TimedKeyboard::Step& step) { return ms_between(step.key_taken, step.next_asked); }

template <class Work>
double timed_ms(Work work, std::vector<std::string>& rows) {
  const auto start = Clock::now();
  rows = work();
  return ms_between(start, Clock::now());
}

void compare(Pairs& pairs, const std::vector<std::string>& program_rows, const std::vector<std::string>& floor_rows) {
  if (program_rows != shown(floor_rows)) ++pairs.differing;
}

std::string typed_words(int n) {
  const auto& words = kWordPairs[static_cast<std::size_t>(n) % std::size(kWordPairs)];
  return std::string(words[0]) + " " + words[1];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : (fs::temp_directory_path() / "bench-lookup-1000000").string();
  prepare_directory(dir);
  platform::DirectoryFiles files(dir);
  Floor floor(files.path("MQINVMAS.DAT"));
  std::vector<std::string> rows;

  // Cold: the first search of a run, a program of its own each time, that
  // has not learnt the keys of the records found yet.
  Pairs cold;
  for (int n = 0; n < kColdSearches; ++n) {
    TimedKeyboard keyboard;
    app::Program program(keyboard, files);
    data::Session& session = program.session();
    if (session.files.open(session.files.items) != 0) die("cannot open the item master");
    const std::string typed = typed_words(n);
    const auto steps = open_list(session, keyboard, typed, 0);
    const auto& words = kWordPairs[static_cast<std::size_t>(n) % std::size(kWordPairs)];
    cold.program.push_back(step_ms(steps[typed.size() + 1]));
    cold.floor.push_back(timed_ms([&] { return floor.first_page_of(words[0], words[1], false); }, rows));
    compare(cold, steps[typed.size() + 1].rows, rows);
    session.files.close(session.files.items);
    session.files.stop();
  }

  TimedKeyboard keyboard;
  app::Program program(keyboard, files);
  data::Session& session = program.session();
  if (session.files.open(session.files.items) != 0) die("cannot open the item master");
  // Every pair of words once, not counted, as a session that has searched.
  for (std::size_t n = 0; n < std::size(kWordPairs); ++n)
    open_list(session, keyboard, typed_words(static_cast<int>(n)), 0);

  Pairs opening, paging, warm, paging_words;
  for (int n = 0; n < kOpenings; ++n) {
    const std::string typed = typed_words(n);
    const auto& words = kWordPairs[static_cast<std::size_t>(n) % std::size(kWordPairs)];
    const auto steps = open_list(session, keyboard, typed, kPageMoves);
    std::size_t at = 0;
    opening.program.push_back(step_ms(steps[at]));
    opening.floor.push_back(timed_ms([&] { return floor.first_page(); }, rows));
    compare(opening, steps[at].rows, rows);
    ++at;
    for (int move = 0; move < 2 * kPageMoves; ++move, ++at) {
      const bool down = move < kPageMoves;
      const std::vector<std::string>& before = steps[at - 1].rows;
      const std::string edge = down ? before.back().substr(0, 12) : before.front().substr(0, 12);
      paging.program.push_back(step_ms(steps[at]));
      paging.floor.push_back(timed_ms([&] { return down ? floor.page_after(edge) : floor.page_before(edge); }, rows));
      compare(paging, steps[at].rows, rows);
    }
    at += typed.size();  // F1, and each letter typed ahead
    warm.program.push_back(step_ms(steps[at]));
    warm.floor.push_back(timed_ms([&] { return floor.first_page_of(words[0], words[1], true); }, rows));
    compare(warm, steps[at].rows, rows);
    paging_words.program.push_back(step_ms(steps[at + 1]));
  }

  std::printf("F1 list of items over %ld items (%s)\n", kItems, bench::machine_load().c_str());
  std::printf("  %-28s %5s  %-28s  %-28s  %5s  %8s  %-4s %s\n", "step", "runs", "program median (spread)",
              "floor median (spread)", "ratio", "goal", "", "same rows");
  report("first page by number", opening, 20);
  report("page move by number", paging, 5);
  report("two-word search, first", cold, 50);
  report("two-word search, later", warm, 50);
  const auto [low, high] = std::minmax_element(paging_words.program.begin(), paging_words.program.end());
  std::printf("  %-28s %5zu  %8.2f ms (%6.2f-%7.2f)  (no floor: the search's matches are kept)\n", "page move by words",
              paging_words.program.size(), median(paging_words.program), *low, *high);
  session.files.close(session.files.items);
  session.files.stop();
  return 0;
}
