// A monkey at the keyboard: a long seeded stream of random keys through the
// whole program, over a directory with a few items, suppliers, purchases and
// sales. The keys are weighted by what the screen shows (digits at a menu,
// an item number at an item-number prompt, Y or N at a question, Enter at a
// message box, the editing and function keys in a form), and now and then a
// key arrives while the program works (mostly C while a report prints).
// Afterwards every data file passes the thorough check, every record
// decodes to what could have been typed, and the settings files still hold
// their one line each.
//
// Each seed is a test of its own, so that they run side by side. Together
// the default seeds reach every screen: each writes down what it saw, and
// one more test, which ctest runs after the last seed, adds them up.
//
// INVENTORY_MONKEY_SEED=N adds a seed of one's choosing (run it alone with
// --gtest_filter='*seed_N'); INVENTORY_MONKEY_KEYS sets the keys per seed.
// `ctest -R seed_3 -FC monkey_seeds` runs one seed without the adding up,
// which fails for the seeds that did not run.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/backend.h"
#include "platform/files.h"
#include "platform/scripted.h"
#include "recman/check.h"
#include "support/scenario.h"

namespace inv::test {
namespace {

using platform::Key;

const std::vector<std::string> kItemNumbers = {"A1", "B2", "C3", "HAMMER", "NAILS-100", "ZZ9"};
const std::vector<std::string> kSupplierNumbers = {"S1", "S2", "ACME"};

// The screen's rows as one text, searched for what it shows.
std::string screen_text(const platform::Video& video) {
  const auto memory = video.memory();
  std::string text(platform::kRows * (platform::kColumns + 1), '\n');
  char* out = text.data();
  const std::uint8_t* cell = memory.data();
  for (int row = 0; row < platform::kRows; ++row, ++out) {
    for (int column = 0; column < platform::kColumns; ++column, cell += 2) *out++ = static_cast<char>(*cell);
  }
  return text;
}
bool shows(const std::string& screen, std::string_view text) { return screen.find(text) != std::string::npos; }

// Texts that tell the screens and questions apart, to see where the monkey went.
const std::vector<std::string> kLandmarks = {"MAIN MENU",
                                             "PURCHASES MENU",
                                             "SALES MENU",
                                             "INVENTORY MENU",
                                             "SUPPLIERS MENU",
                                             "PERIOD PROCESSING MENU",
                                             "INVENTORY PURCHASES ENTRY",
                                             "INVENTORY PURCHASE CHANGES",
                                             "PURCHASE TAX RATE",
                                             "INVENTORY SALES ENTRY",
                                             "INVENTORY SALE CHANGES",
                                             "ITEM ENTRIES",
                                             "NEW INVENTORY ITEM",
                                             "INVENTORY ITEM CHANGES",
                                             "INVENTORY PRICE CHANGES",
                                             "PRICE FACTORS",
                                             "SALES TO DATE CHANGES",
                                             "ON ORDER ENTRIES",
                                             "SUPPLIER ENTRIES",
                                             "NEW SUPPLIER",
                                             "SUPPLIER CHANGES",
                                             "RESET PERIOD",
                                             "RESET HISTORY",
                                             "INVENTORY ITEMS TO PRINT",
                                             "Date of Report:",
                                             "Printing Report",
                                             "DELETE THIS RECORD?",
                                             "HAS NOT BEEN PRINTED",
                                             "Press  ENTER  to continue"};

// The keyboard of a monkey: each key is chosen when the program asks for it,
// from what the screen shows then. After `budget` keys it throws
// ScriptEnded, which unwinds the program like the end of a test script.
class MonkeyBackend : public platform::Backend {
 public:
  MonkeyBackend(std::uint64_t seed, int budget) : random_(seed), budget_(budget) {}

  int video_mode() const override { return 3; }
  Key read_key(const platform::Video& video) override {
    const std::string screen = screen_text(video);
    note_landmarks(screen);
    if (waiting_.empty()) {
      if (sent_ >= budget_) throw platform::ScriptEnded();
      if (burst_.empty()) plan(video, screen);
      if (burst_.empty()) press(any_key());
      waiting_.push_back(burst_.front());
      burst_.pop_front();
    }
    Key key = waiting_.front();
    waiting_.pop_front();
    ++sent_;
    remember(key);
    return key;
  }
  bool key_waiting(const platform::Video& video) override {
    if (!waiting_.empty()) return true;
    const std::string screen = screen_text(video);
    note_landmarks(screen);
    if (sent_ >= budget_ || !chance(0.02)) return false;
    const bool printing = shows(screen, "Printing Report");
    waiting_.push_back(printing && chance(0.5) ? Key(chance(0.5) ? "C" : "c") : any_key());
    return true;
  }
  void show(const platform::Video&) override {}
  void tone(int, double) override {}
  void beep() override {}
  std::string today() const override { return "12-20-2026"; }
  platform::DateTime local_time() const override { return {"12-20-2026", "12:00:00"}; }
  platform::Station station() const override { return {"monkey", "tty0"}; }
  void program_ended(const platform::Video&) override {}

  int sent() const { return sent_; }
  // How often each landmark was on the screen when the program asked for a key.
  const std::map<std::string, int>& landmarks() const { return landmarks_; }
  // The last keys sent, readable, for a failure message.
  std::string recent() const {
    std::string text;
    for (const std::string& key : recent_) text += key + " ";
    return text;
  }

 private:
  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  template <class T>
  const T& pick(const std::vector<T>& from) {
    return from[static_cast<std::size_t>(below(static_cast<int>(from.size())))];
  }

  void type(std::string_view text) {
    for (char c : text) burst_.push_back(Key(1, c));
  }
  void press(const Key& key) { burst_.push_back(key); }

  std::string random_text(int longest, std::string_view alphabet) {
    std::string text;
    for (int n = below(longest + 1); n > 0; --n)
      text += alphabet[static_cast<std::size_t>(below(static_cast<int>(alphabet.size())))];
    return text;
  }

  Key function_key() {
    namespace k = platform::keys;
    static const std::vector<Key> keys = {k::kF10, k::kF10, k::kF10, k::kF4, k::kF6, k::kF8, k::kF1, k::kF2, k::kF9};
    return pick(keys);
  }
  Key editing_key() {
    namespace k = platform::keys;
    static const std::vector<Key> keys = {
        k::kTab,       k::kShiftTab, k::kBackspace, k::kHome,  k::kEnd,     k::kIns,       k::kDel,     k::kLeft,
        k::kRight,     k::kUp,       k::kDown,      k::kPgUp,  k::kPgDn,    k::kCtrlHome,  k::kCtrlEnd, k::kCtrlLeft,
        k::kCtrlRight, k::kCtrlPgUp, k::kCtrlPgDn,  k::kCtrlD, k::kKeypad5, k::kGreyMinus, k::kGreyPlus};
    return pick(keys);
  }
  Key any_key() {
    const int kind = below(10);
    if (kind < 4) return Key(1, "0123456789.-+ "[below(14)]);
    if (kind < 6) return Key(1, static_cast<char>(32 + below(95)));
    if (kind < 7) return platform::keys::kEnter;
    if (kind < 8) return platform::keys::kEsc;
    if (kind < 9) return function_key();
    return editing_key();
  }

  // The next few keys, by what the screen shows.
  void plan(const platform::Video& video, const std::string& screen) {
    namespace k = platform::keys;
    if (shows(screen, "Press  ENTER  to continue")) {
      if (chance(0.2)) press(any_key());
      press(k::kEnter);
    } else if (shows(screen, "(Y/N)")) {
      static const std::vector<std::string> answers = {"Y", "y", "N", "n", "", " ", "X"};
      type(pick(answers));
      if (chance(0.7)) press(k::kEnter);
    } else if (shows(screen, "Date of Report:")) {
      if (chance(0.3)) type(chance(0.5) ? "12-31-1987" : random_text(10, "0123456789-/ X"));
      press(k::kEnter);
    } else if (shows(screen, "INVENTORY ITEMS TO PRINT")) {
      for (int field = 0; field < 2; ++field) {
        if (chance(0.25)) type(chance(0.7) ? pick(kItemNumbers) : random_text(4, "ABCHZ19 "));
        press(chance(0.9) ? k::kEnter : function_key());
      }
    } else if (shows(screen, "MAIN MENU") && video.cursor_row() == 20) {
      // Exit is one choice in fifty, so that the program is seen to end and
      // start again now and then without the monkey staying near the menu.
      static const std::vector<std::string> choices = {"1", "2", "3", "4", "5", "6", "0", "8", "12"};
      type(chance(0.02) ? "7" : pick(choices));
      press(chance(0.9) ? k::kEnter : any_key());
    } else if (shows(screen, "MENU") && !shows(screen, "= MENU") && !shows(screen, "= Menu")) {
      type(std::string(1, "123456789"[below(9)]));
      press(chance(0.85) ? k::kEnter : any_key());
    } else if ((shows(screen, "Item No.") && (video.cursor_row() == 9 || video.cursor_row() == 13)) ||
               (shows(screen, "ITEM ENTRIES") && video.cursor_row() == 12)) {
      plan_number_prompt(kItemNumbers);
    } else if (shows(screen, "Supplier No.") && video.cursor_row() == 13) {
      plan_number_prompt(kSupplierNumbers);
    } else {
      plan_form();
    }
  }

  void plan_number_prompt(const std::vector<std::string>& numbers) {
    namespace k = platform::keys;
    const int kind = below(10);
    if (kind < 6) {
      std::string number = pick(numbers);
      if (chance(0.3))
        for (char& c : number) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      type(number);
      press(k::kEnter);
    } else if (kind < 7) {
      type(random_text(12, "ABCXYZ0123-  "));
      press(k::kEnter);
    } else if (kind < 9) {
      press(chance(0.5) ? k::kF10 : function_key());
    } else {
      press(any_key());
    }
  }

  void plan_form() {
    namespace k = platform::keys;
    const int kind = below(20);
    if (kind < 7) {
      type(random_text(6, "0123456789.-"));
      press(chance(0.6) ? k::kEnter : editing_key());
    } else if (kind < 10) {
      type(random_text(8, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcxyz 0123456789,.()-/\"'"));
      press(chance(0.6) ? k::kEnter : k::kTab);
    } else if (kind < 13) {
      press(editing_key());
    } else if (kind < 16) {
      press(function_key());
    } else if (kind < 18) {
      press(k::kEnter);
    } else {
      press(k::kEsc);
    }
  }

  void note_landmarks(const std::string& screen) {
    for (const std::string& landmark : kLandmarks) {
      if (shows(screen, landmark)) ++landmarks_[landmark];
    }
  }

  void remember(const Key& key) {
    recent_.push_back(platform::readable_key(key));
    if (recent_.size() > 60) recent_.pop_front();
  }

  std::mt19937_64 random_;
  int budget_;
  int sent_ = 0;
  std::deque<Key> burst_;    // planned, not yet asked for
  std::deque<Key> waiting_;  // pressed, waiting to be read
  std::deque<std::string> recent_;
  std::map<std::string, int> landmarks_;
};

// A small business: items (one without suppliers, one with odd figures),
// suppliers, two purchases of one item and a sale.
void fill_business(const WorkDir& dir) {
  std::vector<data::ItemRecord> items;
  for (std::size_t i = 0; i < kItemNumbers.size(); ++i) {
    data::ItemRecord record = item(kItemNumbers[i], "MONKEY ITEM " + std::to_string(i));
    record.unit = "EA";
    record.location = "SHELF " + std::to_string(i);
    record.price = 2.5 * static_cast<double>(i + 1);
    record.unit_cost = 1.25 * static_cast<double>(i + 1);
    record.on_hand = i == 2 ? -4 : 10.0 * static_cast<double>(i);
    record.minimum = 15;
    record.supplier_1 = i % 2 == 0 ? "S1" : "";
    record.supplier_2 = i == 3 ? "ACME" : "";
    record.period_sales_qty = static_cast<double>(i);
    record.to_date_sales_qty = 100;
    items.push_back(record);
  }
  insert_records(dir, items);
  std::vector<data::SupplierRecord> suppliers;
  for (const std::string& number : kSupplierNumbers) {
    data::SupplierRecord record;
    record.supplier_no = number;
    record.name = "SUPPLIER " + number;
    record.phone = "(555)123-4567";
    suppliers.push_back(record);
  }
  insert_records(dir, suppliers);
  data::PurchaseRecord purchase;
  purchase.item_no = "A1";
  purchase.quantity = 5;
  purchase.unit_cost = 1.5;
  purchase.description = "MONKEY ITEM 0";
  insert_records(dir, std::vector{purchase, purchase});
  data::SaleRecord sale;
  sale.item_no = "B2";
  sale.quantity = 2;
  sale.unit_price = 6;
  insert_records(dir, std::vector{sale});
}

// What the operator can put into a text field: printable characters.
template <class Record>
void expect_typed_and_finite(const std::vector<Record>& records, const std::string& file) {
  for (const Record& record : records) {
    for (const auto& field : data::Layout<Record>::fields()) {
      if (field.is_text()) {
        const std::string& text = record.*std::get<0>(field.member);
        for (char c : text) {
          EXPECT_TRUE(c >= 32 && c <= 126)
              << file << " field " << field.name << " holds byte " << static_cast<int>(static_cast<unsigned char>(c));
        }
      } else {
        EXPECT_TRUE(std::isfinite(record.*std::get<1>(field.member))) << file << " field " << field.name;
      }
    }
  }
}

template <class Record>
void expect_records_sound(const WorkDir& dir) {
  const std::string name = data::Layout<Record>::file_name;
  for (const std::string& bytes : read_raw_records(dir, name)) {
    EXPECT_EQ(bytes.size(), data::Layout<Record>::length) << name;
  }
  expect_typed_and_finite(read_records<Record>(dir), name);
}

// One line ended by CR LF, of the settings file's own width.
void expect_settings_line(const WorkDir& dir, const char* name, std::size_t width) {
  const std::string text = dir.read(name);
  EXPECT_EQ(text.find("\r\n"), width) << name << ": " << text;
  EXPECT_EQ(text.size(), width + 2) << name << ": " << text;
}

const std::vector<std::uint64_t> kDefaultSeeds = {1, 2, 3, 4, 5};

std::vector<std::uint64_t> seeds() {
  std::vector<std::uint64_t> chosen = kDefaultSeeds;
  if (const char* seed = std::getenv("INVENTORY_MONKEY_SEED")) chosen.push_back(std::strtoull(seed, nullptr, 10));
  return chosen;
}

int keys_per_seed() {
  if (const char* chosen = std::getenv("INVENTORY_MONKEY_KEYS")) return std::atoi(chosen);
  return 10000;
}

// Where ctest has the seeds write down their landmarks for the test that
// adds them up; none when the tests run outside ctest.
const char* landmarks_folder() { return std::getenv("INVENTORY_MONKEY_LANDMARKS"); }

std::filesystem::path landmarks_file(const char* folder, std::uint64_t seed) {
  return std::filesystem::path(folder) / ("seed_" + std::to_string(seed) + ".txt");
}

// One landmark a line, for each time it was seen.
void write_landmarks(std::uint64_t seed, const std::map<std::string, int>& seen) {
  const char* folder = landmarks_folder();
  if (folder == nullptr) return;
  std::filesystem::create_directories(folder);
  std::ofstream out(landmarks_file(folder, seed));
  for (const auto& [landmark, count] : seen) out << landmark << "\n";
  if (!out) ADD_FAILURE() << "cannot write the landmarks of seed " << seed << " to " << folder;
}

class Monkey : public testing::TestWithParam<std::uint64_t> {};

TEST_P(Monkey, RandomKeysThroughEveryScreenLeaveSoundFiles) {
  const std::uint64_t seed = GetParam();
  // Printed first, so that a sanitizer's report, which ends the process,
  // still comes with its seed.
  std::printf("monkey seed %llu\n", static_cast<unsigned long long>(seed));
  std::fflush(stdout);

  WorkDir dir;
  fill_business(dir);
  platform::DirectoryFiles files(dir.path());
  MonkeyBackend monkey(seed, keys_per_seed());
  int runs = 0;
  bool ended = false;
  while (!ended) {
    ++runs;
    app::Program program(monkey, files, dir.connect());
    try {
      const int status = program.run();
      // Only choice 7 ends a run here: nothing may fail.
      ASSERT_EQ(status, 0) << "the run ended in a failure; last keys: " << monkey.recent() << "\nscreen:\n"
                           << [&] {
                                std::string rows;
                                for (int row = 1; row <= platform::kRows; ++row)
                                  rows += program.session().machine.video().row_text(row) + "\n";
                                return rows;
                              }();
    } catch (const platform::ScriptEnded&) {
      program.session().machine.printer().flush();
      ended = true;
    }
  }
  write_landmarks(seed, monkey.landmarks());
  std::printf("  %d keys in %d runs of the program\n", monkey.sent(), runs);
  for (const auto& [landmark, count] : monkey.landmarks()) std::printf("  %6d  %s\n", count, landmark.c_str());

  const auto store = dir.connect();
  for (const char* name : {"MQINVMAS.DAT", "MQINVSAL.DAT", "MQINVPUR.DAT", "MQINVSPL.DAT"}) {
    const recman::FileReport report = store->check(name);
    EXPECT_EQ(report.status, recman::kOk) << name;
    for (const std::string& fault : report.faults) ADD_FAILURE() << name << ": " << fault;
  }
  const std::string check =
      dir.store().command_prefix() + "'" + INVDATA_BINARY + "' check '" + dir.path() + "' >/dev/null";
  EXPECT_EQ(std::system(check.c_str()), 0) << check;
  expect_records_sound<data::ItemRecord>(dir);
  expect_records_sound<data::PurchaseRecord>(dir);
  expect_records_sound<data::SaleRecord>(dir);
  expect_records_sound<data::SupplierRecord>(dir);
  expect_settings_line(dir, "MQINVTAS.DAT", 13);
  expect_settings_line(dir, "MQINVPCT.DAT", 15);
  if (HasFailure()) std::printf("  last keys: %s\n", monkey.recent().c_str());
}

INSTANTIATE_TEST_SUITE_P(Seeds, Monkey, testing::ValuesIn(seeds()),
                         [](const testing::TestParamInfo<std::uint64_t>& seed) {
                           return "seed_" + std::to_string(seed.param);
                         });

// Reads, and takes away, what the default seeds wrote down: the seeds of
// the next run write theirs afresh.
TEST(MonkeySeedsTogether, ReachEveryScreen) {
  const char* folder = landmarks_folder();
  if (folder == nullptr) GTEST_SKIP() << "ctest runs this after the seeds, which write their landmarks for it";
  std::map<std::string, int> seen;
  for (std::uint64_t seed : kDefaultSeeds) {
    std::ifstream in(landmarks_file(folder, seed));
    if (!in) {
      ADD_FAILURE() << "seed " << seed << " wrote no landmarks: it did not run, or did not end";
      continue;
    }
    for (std::string landmark; std::getline(in, landmark);) ++seen[landmark];
    in.close();
    std::filesystem::remove(landmarks_file(folder, seed));
  }
  for (const std::string& landmark : kLandmarks) EXPECT_GT(seen[landmark], 0) << "never seen: " << landmark;
}

}  // namespace
}  // namespace inv::test
