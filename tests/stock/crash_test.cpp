// Posting survives a killed process. A child process runs the program over
// the scripted keyboard and processes a few hundred purchases and sales; the
// parent kills it (SIGKILL) at moments spread over the whole posting, then
// processes again, also after another process held the files past the
// posting's wait. Every item must end with exactly the figures of one
// uninterrupted run, and both transaction files must be empty. After each
// kill the ledger holds exactly one entry for every transaction posted and
// none for one still waiting, and each item's entries end at the item.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "stock/posting_run.h"
#include "stock/transaction_scripts.h"
#include "support/child_process.h"
#include "support/invdata_run.h"
#include "support/scenario.h"
#include "support/stations.h"

namespace inv::test {
namespace {

using Clock = std::chrono::steady_clock;

void process_all(const WorkDir& dir) {
  Scenario scenario(dir);
  script_processing(scenario, [] {});
  ASSERT_EQ(scenario.run(), 0);
}

// The items whose bytes are not those expected, each with its quantity on
// hand and the one expected; empty when every item is as expected.
std::string differing_items(const std::vector<std::string>& items, const std::vector<std::string>& expected) {
  if (items.size() != expected.size()) return std::to_string(items.size()) + " items";
  std::string differing;
  const auto on_hand = [](const std::string& raw) {
    return data::decode<data::ItemRecord>(std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()))
        .on_hand;
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == expected[i]) continue;
    differing += " " + items[i].substr(0, 5) + " on hand " + std::to_string(on_hand(items[i])) + " where " +
                 std::to_string(on_hand(expected[i])) + " belongs;";
  }
  return differing;
}

// The item master after one uninterrupted processing of the directory's
// transactions, done on a copy: the figures to reach.
std::vector<std::string> posted_once(const WorkDir& original) {
  WorkDir reference;
  copy_business(original, reference);
  process_all(reference);
  return read_raw_records(reference, "MQINVMAS.DAT");
}

TEST(CrashSafety, PostingKilledAtAnyMomentAndRunAgainPostsEveryTransactionOnce) {
  WorkDir original;
  fill_business(original);
  const std::vector<std::string> expected = posted_once(original);
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(kRunItems));
  ASSERT_NE(expected, read_raw_records(original, "MQINVMAS.DAT"));

  // How long the posting takes in a child left alone.
  WorkDir timed;
  copy_business(original, timed);
  const Clock::duration posting = time_between_marks(timed, script_processing, 3);
  EXPECT_EQ(read_raw_records(timed, "MQINVMAS.DAT"), expected);

  // Kill moments spread evenly over half as long again as the posting took
  // alone. Where a loaded machine makes the killed runs so much slower than
  // the timed one that the kills miss a stage of the posting (before it,
  // between its two commits, after it), another round spreads a few more
  // over twice as long, and so on.
  constexpr int kFirstRound = 30, kLaterRound = 10, kRounds = 4;
  std::set<std::pair<std::size_t, std::size_t>> left_waiting;
  double reach = 1.5;
  for (int round = 0; round < kRounds && left_waiting.size() < 3; ++round, reach *= 2) {
    const int trials = round == 0 ? kFirstRound : kLaterRound;
    for (int trial = 0; trial < trials; ++trial) {
      SCOPED_TRACE("round " + std::to_string(round) + ", trial " + std::to_string(trial));
      WorkDir dir;
      copy_business(original, dir);
      kill_after(dir, script_processing,
                 std::chrono::duration_cast<Clock::duration>(posting * (reach * (trial + 0.5) / trials)));

      left_waiting.insert({read_records<data::PurchaseRecord>(dir).size(), read_records<data::SaleRecord>(dir).size()});
      expect_ledger_agrees(dir);
      process_all(dir);
      EXPECT_EQ(read_raw_records(dir, "MQINVMAS.DAT"), expected);
      EXPECT_TRUE(read_records<data::PurchaseRecord>(dir).empty());
      EXPECT_TRUE(read_records<data::SaleRecord>(dir).empty());
      expect_ledger_agrees(dir);
    }
  }
  // The kills met the posting at different stages, not all before or after it.
  std::string stages;
  for (const auto& [purchases, sales] : left_waiting) {
    stages += " " + std::to_string(purchases) + "/" + std::to_string(sales);
  }
  EXPECT_GE(left_waiting.size(), 3u) << "purchases/sales left waiting after the kills:" << stages;
}

// Another station holds the files when the posting starts, past the
// posting's wait limit, and lets them go soon after; the posting is killed
// at moments spread over the time after that, then run again. Every
// transaction must be posted exactly once: a posting that gave up on its
// lock must not go on writing outside its transactions.
TEST(CrashSafety, PostingThatMetALockHeldPastItsWaitThenKilledAndRunAgainPostsEveryTransactionOnce) {
  using namespace std::chrono_literals;
  constexpr auto kWaitLimit = 250ms;
  constexpr auto kHeld = 350ms;
  WorkDir original;
  fill_business(original);
  const std::vector<std::string> expected = posted_once(original);

  constexpr int kTrials = 10;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    WorkDir dir;
    copy_business(original, dir);
    // Processes purchases, acknowledges a message if the lock stopped it,
    // and processes them again.
    ChildProcess station([&dir, kWaitLimit](ChildProcess::Link& link) {
      Scenario scenario(dir);
      scenario.set_lock_wait_limit(kWaitLimit);
      scenario.enter("1").type("4");
      scenario.keys().check([&link](const platform::Video&) {
        link.signal();
        link.wait();
      });
      scenario.press(keys::kEnter).press(keys::kEnter).type("4").press(keys::kEnter);
      return scenario.run();
    });
    ASSERT_TRUE(station.wait_for_signal());
    LockHolder holder(dir, kHeld);
    station.release();
    holder.wait_until_released();
    sleep_for(60ms * trial);
    station.kill();
    station.finish();

    expect_ledger_agrees(dir);
    process_all(dir);
    EXPECT_EQ(differing_items(read_raw_records(dir, "MQINVMAS.DAT"), expected), "");
    EXPECT_TRUE(read_records<data::PurchaseRecord>(dir).empty());
    EXPECT_TRUE(read_records<data::SaleRecord>(dir).empty());
    expect_ledger_agrees(dir);
  }
}

// A period reset of a few thousand items, with the backup before it: marks
// as the answer is taken and when the menu is back.
void script_reset(Scenario& scenario, const std::function<void()>& mark) {
  scenario.enter("6").enter("6").type("Y");
  mark();
  scenario.press(keys::kEnter);
  mark();
  scenario.enter("8").enter("7");
}

// The items with their period figures set to zero.
std::vector<std::string> reset_bytes(std::vector<std::string> items) {
  for (std::string& bytes : items) {
    for (std::size_t offset : {79, 87, 95, 103, 134}) bytes.replace(offset, 8, std::string(8, '\0'));
  }
  return items;
}

// A reset killed at any moment leaves every item reset and its one ledger
// entry, naming a sound backup of the items as they were, or no item reset
// and no entry; never a part of either. Backup folders are always whole
// and sound. Run again, the reset goes through.
TEST(CrashSafety, ResetKilledAtAnyMomentLeavesTheItemsAndTheirEntryAllOrNone) {
  WorkDir original;
  std::vector<data::ItemRecord> items;
  for (int i = 0; i < 3000; ++i) {
    data::ItemRecord record = item("R" + std::to_string(10000 + i), "RESET ITEM");
    record.on_hand = i;
    record.period_purchases_qty = record.period_purchases_cost = record.period_sales_qty = 1 + i % 7;
    record.period_sales_amount = record.period_cost_of_sales = 2.5 + i % 3;
    items.push_back(record);
  }
  insert_records(original, items);
  const std::vector<std::string> before = read_raw_records(original, "MQINVMAS.DAT");
  const std::vector<std::string> after = reset_bytes(before);

  WorkDir timed;
  copy_business(original, timed);
  const Clock::duration resetting = time_between_marks(timed, script_reset, 2);
  EXPECT_EQ(read_raw_records(timed, "MQINVMAS.DAT"), after);

  const int kTrials = 30;
  int reset = 0, not_reset = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    WorkDir dir;
    copy_business(original, dir);
    // Spread over twice as long as the reset took alone, so that a loaded
    // machine, or the database, still sees kills after it.
    kill_after(dir, script_reset,
               std::chrono::duration_cast<Clock::duration>(resetting * (2 * (trial + 0.5) / kTrials)));
    const auto now = read_raw_records(dir, "MQINVMAS.DAT");
    const auto entries = ledger_entries(dir);
    if (now == before) {
      ++not_reset;
      EXPECT_TRUE(entries.empty()) << "an entry without its reset";
    } else {
      ++reset;
      EXPECT_EQ(now, after) << "a reset broken off half-way";
      ASSERT_EQ(entries.size(), 1u);
      EXPECT_EQ(entries[0].kind, data::fit("PERIOD RESET", 16));
      const std::string named = dir.file("backups/" + entries[0].reference.substr(0, entries[0].reference.find(' ')));
      EXPECT_EQ(read_raw_records_at(named, "MQINVMAS.DAT"), before) << "the backup the entry names";
    }
    for (const auto& folder : std::filesystem::directory_iterator(dir.file("backups"))) {
      if (folder.path().extension() == ".part") continue;  // a backup broken off, never taken for one
      EXPECT_EQ(run_invdata({"check", folder.path().string()}).status, 0) << folder.path();
    }
    Scenario again(dir);
    script_reset(again, [] {});
    ASSERT_EQ(again.run(), 0);
    EXPECT_EQ(read_raw_records(dir, "MQINVMAS.DAT"), after);
    EXPECT_EQ(ledger_entries(dir).size(), entries.size() + 1);
  }
  EXPECT_GT(reset, 0) << "no kill came after the reset; " << not_reset << " before it";
  EXPECT_GT(not_reset, 0) << "no kill came before the reset; " << reset << " after it";
}

}  // namespace
}  // namespace inv::test
