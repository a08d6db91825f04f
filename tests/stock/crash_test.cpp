// Posting survives a killed process. A child process runs the program over
// the scripted keyboard and processes a few hundred purchases and sales; the
// parent kills it (SIGKILL) at moments spread over the whole posting, then
// processes again. Every item must end with exactly the figures of one
// uninterrupted run, and both transaction files must be empty. After each
// kill the ledger holds exactly one entry for every transaction posted and
// none for one still waiting, and each item's entries end at the item.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "stock/transaction_scripts.h"
#include "support/scenario.h"

namespace inv::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kCopied[] = {"MQINVMAS.DAT", "MQINVPUR.DAT", "MQINVSAL.DAT", "MQINVSPL.DAT", "MQINVTAS.DAT"};
constexpr int kItems = 40;
constexpr int kPurchases = 300;
constexpr int kSales = 300;

// Items with stock, without stock and without a last cost, and purchases
// and sales spread over them, some sales beyond the stock. Quantities and
// prices are binary fractions, but nothing here relies on that: the order of
// posting is the same in every run, so the figures must match to the bit.
void fill(const WorkDir& dir) {
  dir.write("MQINVTAS.DAT", tax_settings(0, 'Y', 'Y'));
  std::vector<data::ItemRecord> items;
  for (int i = 0; i < kItems; ++i) {
    data::ItemRecord record = item("K" + std::to_string(1000 + i));
    record.on_hand = (i % 4) * 7.5 - 5;
    record.unit_cost = 1 + (i % 3) * 0.5;
    record.last_cost = (i % 5 == 0) ? 0 : 2.25;
    record.price = 9.99;
    items.push_back(record);
  }
  std::vector<data::PurchaseRecord> purchases;
  for (int i = 0; i < kPurchases; ++i) {
    purchases.push_back(purchase("K" + std::to_string(1000 + (i * 7) % kItems), 1 + i % 5, 1.1 + (i % 7) * 0.3,
                                 "P" + std::to_string(i)));
  }
  std::vector<data::SaleRecord> sales;
  for (int i = 0; i < kSales; ++i) {
    sales.push_back(
        sale("K" + std::to_string(1000 + (i * 11) % kItems), 0.5 + i % 9, 3.3 + (i % 4), "S" + std::to_string(i)));
  }
  insert_records(dir, items);
  insert_records(dir, purchases);
  insert_records(dir, sales);
}

void copy_files(const WorkDir& from, const WorkDir& to) {
  for (const char* name : kCopied) fs::copy_file(from.file(name), to.file(name), fs::copy_options::overwrite_existing);
}

// Processes purchases, then sales; `signal` runs as the posting of
// purchases starts and after each posting has ended.
void script_processing(Scenario& scenario, const std::function<void()>& signal) {
  const auto mark = [&] { scenario.keys().check([signal](const platform::Video&) { signal(); }); };
  scenario.enter("1").type("4");
  mark();
  scenario.press(keys::kEnter);
  mark();
  scenario.enter("5").enter("2").enter("4");
  mark();
  leave_menus(scenario);
}

struct Child {
  pid_t pid;
  int signals;  // read end of the pipe the child writes a byte to at each mark
};

// Starts the processing in a child process. The child never returns.
Child start_child(const WorkDir& dir) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(pipe_ends[0]);
    const int out = pipe_ends[1];
    int status = 2;
    try {
      Scenario scenario(dir);
      script_processing(scenario, [out] {
        const char mark = 'm';
        if (::write(out, &mark, 1) != 1) ::_exit(3);
      });
      status = scenario.run();
    } catch (...) {
    }
    // No destructors of the parent's objects: the directory belongs to it.
    ::_exit(status);
  }
  ::close(pipe_ends[1]);
  return {pid, pipe_ends[0]};
}

bool wait_for_mark(const Child& child) {
  char mark;
  return ::read(child.signals, &mark, 1) == 1;
}

int finish(const Child& child) {
  ::close(child.signals);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  return status;
}

void sleep_for(Clock::duration delay) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(delay).count();
  timespec wait{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  while (::nanosleep(&wait, &wait) != 0) {
  }
}

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Every transaction of the original files is either still waiting or has
// exactly one ledger entry, never both; and the last entry of each item
// holds the item as it is.
void expect_ledger_agrees(const WorkDir& dir) {
  std::multiset<std::string> entered, waiting;
  std::map<std::string, std::string> last_after;
  for (const data::LedgerRecord& entry : ledger_entries(dir)) {
    entered.insert(trimmed(entry.reference));
    last_after[entry.item_no] = item_bytes(entry.after);
  }
  for (const auto& purchase : read_records<data::PurchaseRecord>(dir)) waiting.insert(trimmed(purchase.reference));
  for (const auto& sale : read_records<data::SaleRecord>(dir)) waiting.insert(trimmed(sale.reference));
  int both = 0, neither = 0, twice = 0;
  for (int i = 0; i < kPurchases + kSales; ++i) {
    const std::string reference = (i < kPurchases ? "P" : "S") + std::to_string(i < kPurchases ? i : i - kPurchases);
    const std::size_t entries = entered.count(reference);
    twice += entries > 1 ? 1 : 0;
    both += entries > 0 && waiting.count(reference) > 0 ? 1 : 0;
    neither += entries == 0 && waiting.count(reference) == 0 ? 1 : 0;
  }
  EXPECT_EQ(entered.size() + waiting.size(), static_cast<std::size_t>(kPurchases + kSales));
  EXPECT_EQ(twice, 0) << "transactions with more than one entry";
  EXPECT_EQ(both, 0) << "transactions waiting with an entry";
  EXPECT_EQ(neither, 0) << "transactions gone without an entry";
  for (const std::string& bytes : read_raw_records(dir, "MQINVMAS.DAT")) {
    const auto last = last_after.find(bytes.substr(0, 12));
    if (last != last_after.end()) {
      EXPECT_EQ(last->second, bytes) << "item " << bytes.substr(0, 12);
    }
  }
}

void process_all(const WorkDir& dir) {
  Scenario scenario(dir);
  script_processing(scenario, [] {});
  ASSERT_EQ(scenario.run(), 0);
}

TEST(CrashSafety, PostingKilledAtAnyMomentAndRunAgainPostsEveryTransactionOnce) {
  WorkDir original;
  fill(original);

  // One uninterrupted run gives the figures to reach.
  WorkDir reference;
  copy_files(original, reference);
  process_all(reference);
  const std::vector<std::string> expected = read_raw_records(reference, "MQINVMAS.DAT");
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(kItems));
  ASSERT_NE(expected, read_raw_records(original, "MQINVMAS.DAT"));

  // How long the posting takes in a child left alone.
  Clock::duration posting{};
  {
    WorkDir timed;
    copy_files(original, timed);
    const Child child = start_child(timed);
    ASSERT_TRUE(wait_for_mark(child));
    const auto start = Clock::now();
    ASSERT_TRUE(wait_for_mark(child));
    ASSERT_TRUE(wait_for_mark(child));
    posting = Clock::now() - start;
    const int status = finish(child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(read_raw_records(timed, "MQINVMAS.DAT"), expected);
  }

  // Kill moments spread evenly over the posting, a little past its end.
  const int kTrials = 30;
  std::set<std::pair<std::size_t, std::size_t>> left_waiting;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    WorkDir dir;
    copy_files(original, dir);
    const Child child = start_child(dir);
    ASSERT_TRUE(wait_for_mark(child));
    sleep_for(std::chrono::duration_cast<Clock::duration>(posting * ((trial + 0.5) / (kTrials - 1))));
    ::kill(child.pid, SIGKILL);
    finish(child);

    left_waiting.insert({read_records<data::PurchaseRecord>(dir).size(), read_records<data::SaleRecord>(dir).size()});
    expect_ledger_agrees(dir);
    process_all(dir);
    EXPECT_EQ(read_raw_records(dir, "MQINVMAS.DAT"), expected);
    EXPECT_TRUE(read_records<data::PurchaseRecord>(dir).empty());
    EXPECT_TRUE(read_records<data::SaleRecord>(dir).empty());
    expect_ledger_agrees(dir);
  }
  // The kills met the posting at different stages, not all before or after it.
  std::string stages;
  for (const auto& [purchases, sales] : left_waiting) {
    stages += " " + std::to_string(purchases) + "/" + std::to_string(sales);
  }
  EXPECT_GE(left_waiting.size(), 3u) << "purchases/sales left waiting after the kills:" << stages;
}

}  // namespace
}  // namespace inv::test
