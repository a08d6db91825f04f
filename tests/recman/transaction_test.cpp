// Transactions over several files: commit and abort as a set, a process
// killed at any moment, and a second process waiting for the write lock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "recman/check.h"
#include "recman/recman_fixture.h"

namespace inv::recman::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST_F(RecmanTest, AbortUndoesEveryFileAndEndKeepsEveryFile) {
  Block& items = make_open("ITEMS.DAT", kUnique);
  Block& sales = make_open("SALES.DAT", kDuplicates);
  ASSERT_EQ(items.insert(make_record(kUnique, "I1", "before")), kOk);
  ASSERT_EQ(sales.insert(make_record(kDuplicates, "S1", "before")), kOk);

  const auto change_both = [&] {
    ASSERT_EQ(items.call(kBeginTransaction), kOk);
    ASSERT_EQ(items.get(kGetEqual, "I1"), kOk);
    ASSERT_EQ(items.update(make_record(kUnique, "I1", "after")), kOk);
    ASSERT_EQ(items.insert(make_record(kUnique, "I2", "after")), kOk);
    ASSERT_EQ(sales.call(kGetFirst), kOk);
    ASSERT_EQ(sales.call(kDelete), kOk);
    ASSERT_EQ(sales.insert(make_record(kDuplicates, "S2", "after")), kOk);
    // Inside the transaction its own changes are seen.
    EXPECT_THAT(scan_keys(sales), ElementsAre("S2   "));
  };

  change_both();
  ASSERT_EQ(items.call(kAbortTransaction), kOk);
  EXPECT_THAT(scan(items), ElementsAre(make_record(kUnique, "I1", "before")));
  EXPECT_THAT(scan(sales), ElementsAre(make_record(kDuplicates, "S1", "before")));

  change_both();
  ASSERT_EQ(sales.call(kEndTransaction), kOk);
  RecordManager reader(connect());
  Block items_again(reader, kUnique);
  Block sales_again(reader, kDuplicates);
  ASSERT_EQ(items_again.open("ITEMS.DAT"), kOk);
  ASSERT_EQ(sales_again.open("SALES.DAT"), kOk);
  EXPECT_THAT(scan(items_again), ElementsAre(make_record(kUnique, "I1", "after"), make_record(kUnique, "I2", "after")));
  EXPECT_THAT(scan(sales_again), ElementsAre(make_record(kDuplicates, "S2", "after")));
}

TEST_F(RecmanTest, TransactionStatuses) {
  Block& items = make_open("ITEMS.DAT", kUnique);
  make("LATER.DAT", kUnique);
  EXPECT_EQ(items.call(kEndTransaction), kTransactionError);
  EXPECT_EQ(items.call(kAbortTransaction), kTransactionError);
  ASSERT_EQ(items.call(kBeginTransaction), kOk);
  EXPECT_EQ(items.call(kBeginTransaction), kTransactionError);
  // A file already open may be opened again; a new one must wait.
  Block& again = block(kUnique);
  EXPECT_EQ(again.open("ITEMS.DAT"), kOk);
  Block& later = block(kUnique);
  EXPECT_EQ(later.open("LATER.DAT"), kTransactionError);
  // A file closed inside the transaction has its changes kept by End.
  ASSERT_EQ(again.insert(make_record(kUnique, "A")), kOk);
  ASSERT_EQ(again.close(), kOk);
  ASSERT_EQ(items.call(kEndTransaction), kOk);
  EXPECT_THAT(scan_keys(items), ElementsAre("A    "));
  EXPECT_EQ(later.open("LATER.DAT"), kOk);
}

// A unique key refused inside a transaction is a status like any other: the
// transaction goes on and commits the rest.
TEST_F(RecmanTest, RefusedDuplicateLeavesTheTransactionGoing) {
  Block& items = make_open("ITEMS.DAT", kUnique);
  ASSERT_EQ(items.insert(make_record(kUnique, "A", "old")), kOk);
  ASSERT_EQ(items.call(kBeginTransaction), kOk);
  ASSERT_EQ(items.insert(make_record(kUnique, "B")), kOk);
  EXPECT_EQ(items.insert(make_record(kUnique, "A", "new")), kDuplicateKey);
  ASSERT_EQ(items.insert(make_record(kUnique, "C")), kOk);
  ASSERT_EQ(items.get(kGetEqual, "A"), kOk);
  ASSERT_EQ(items.update(make_record(kUnique, "A", "changed")), kOk);
  ASSERT_EQ(items.call(kEndTransaction), kOk);

  RecordManager reader(connect());
  Block again(reader, kUnique);
  ASSERT_EQ(again.open("ITEMS.DAT"), kOk);
  EXPECT_THAT(scan(again),
              ElementsAre(make_record(kUnique, "A", "changed"), make_record(kUnique, "B"), make_record(kUnique, "C")));
}

// A data file with room for a round and a sequence number in its key.
constexpr FileDefinition kWideUnique{40, 0, 12, false};
constexpr FileDefinition kWideDuplicates{40, 0, 12, true};
constexpr FileDefinition kBigUnique{2000, 0, 12, false};
constexpr FileDefinition kBigDuplicates{2000, 0, 12, true};

TEST_F(SqliteFileTest, ProcessKilledInsideTransactionChangesNeitherFile) {
  make("ITEMS.DAT", kBigUnique);
  make("SALES.DAT", kBigDuplicates);
  {
    RecordManager setup(connect());
    Block items(setup, kBigUnique), sales(setup, kBigDuplicates);
    ASSERT_EQ(items.open("ITEMS.DAT"), kOk);
    ASSERT_EQ(sales.open("SALES.DAT"), kOk);
    ASSERT_EQ(items.insert(make_record(kBigUnique, "ITEM", "before")), kOk);
    ASSERT_EQ(sales.insert(make_record(kBigDuplicates, "SALE", "before")), kOk);
  }
  const Snapshot items_before = snapshot(dir.file("ITEMS.DAT"));
  const Snapshot sales_before = snapshot(dir.file("SALES.DAT"));

  Signal written;
  const pid_t child = start_child([&] {
    RecordManager writer(connect());
    Block items(writer, kBigUnique), sales(writer, kBigDuplicates);
    if (items.open("ITEMS.DAT") != kOk || sales.open("SALES.DAT") != kOk) return 1;
    items.call(kBeginTransaction);
    // More than SQLite's page cache holds, so that pages reach the files
    // before the commit.
    for (int n = 0; n < 1500; ++n) {
      items.insert(make_record(kBigUnique, "NEW" + std::to_string(n), "inside"));
      sales.insert(make_record(kBigDuplicates, "SALE", "inside"));
    }
    items.get(kGetEqual, "ITEM");
    items.update(make_record(kBigUnique, "ITEM", "inside"));
    written.send();
    ::pause();
    return 2;
  });
  ASSERT_TRUE(written.wait());
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  ASSERT_EQ(wait_child(child), 128 + SIGKILL);
  EXPECT_FALSE(snapshot(dir.file("ITEMS.DAT")) == items_before && snapshot(dir.file("SALES.DAT")) == sales_before)
      << "the child wrote nothing into the files before it was killed, so this shows nothing";

  Block& items = block(kBigUnique);
  Block& sales = block(kBigDuplicates);
  ASSERT_EQ(items.open("ITEMS.DAT"), kOk);
  ASSERT_EQ(sales.open("SALES.DAT"), kOk);
  EXPECT_THAT(scan(items), ElementsAre(make_record(kBigUnique, "ITEM", "before")));
  EXPECT_THAT(scan(sales), ElementsAre(make_record(kBigDuplicates, "SALE", "before")));
  ASSERT_EQ(items.close(), kOk);
  ASSERT_EQ(sales.close(), kOk);
  for (const char* name : {"ITEMS.DAT", "SALES.DAT"}) {
    EXPECT_THAT(check_data_file(dir.file(name)).faults, IsEmpty()) << name;
  }
}

// Long work that changes pages all over a file holds them until its commit;
// other work writes them into the file as the page cache fills. (The
// server keeps its own buffers.)
TEST_F(SqliteFileTest, LongWorkHoldsTheChangedPagesUntilItsCommit) {
  for (const bool hold : {false, true}) {
    SCOPED_TRACE(hold ? "holding" : "not holding");
    const std::string name = hold ? "HELD.DAT" : "SPILLED.DAT";
    make(name, kBigUnique);
    Block& items = block(kBigUnique);
    ASSERT_EQ(items.open(name), kOk);
    const Snapshot before = snapshot(dir.file(name));
    manager.hold_changed_pages(hold);
    ASSERT_EQ(items.call(kBeginTransaction), kOk);
    // More than SQLite's page cache holds.
    for (int n = 0; n < 1500; ++n) ASSERT_EQ(items.insert(make_record(kBigUnique, "N" + std::to_string(n))), kOk);
    EXPECT_EQ(snapshot(dir.file(name)) == before, hold);
    ASSERT_EQ(items.call(kEndTransaction), kOk);
    manager.hold_changed_pages(false);
    EXPECT_EQ(scan(items).size(), 1500u);
  }
}

TEST_F(RecmanTest, ProcessKilledAtAnyMomentLeavesWholeTransactionsInBothFiles) {
  make("ITEMS.DAT", kWideUnique);
  make("SALES.DAT", kWideDuplicates);
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> delay_us(0, 40'000);
  std::size_t committed = 0;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    Signal started;
    const pid_t child = start_child([&] {
      RecordManager writer(connect());
      Block items(writer, kWideUnique), sales(writer, kWideDuplicates);
      if (items.open("ITEMS.DAT") != kOk || sales.open("SALES.DAT") != kOk) return 1;
      // Each transaction adds one record to each file under the same key.
      for (int n = 0;; ++n) {
        const std::string key = "R" + std::to_string(100 + round) + "N" + std::to_string(100000 + n);
        items.call(kBeginTransaction);
        items.insert(make_record(kWideUnique, key, "pair"));
        sales.insert(make_record(kWideDuplicates, key, "pair"));
        items.call(kEndTransaction);
        if (n == 0) started.send();
      }
    });
    ASSERT_TRUE(started.wait());
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    ASSERT_EQ(wait_child(child), 128 + SIGKILL);

    RecordManager reader(connect());
    Block items(reader, kWideUnique), sales(reader, kWideDuplicates);
    ASSERT_EQ(items.open("ITEMS.DAT"), kOk);
    ASSERT_EQ(sales.open("SALES.DAT"), kOk);
    const auto item_keys = scan_keys(items);
    ASSERT_EQ(item_keys, scan_keys(sales));
    committed = item_keys.size();
  }
  // Not a vacuous pass: every child committed before it was killed.
  EXPECT_GE(committed, 30u);
  if (store.on_database()) return;
  for (const char* name : {"ITEMS.DAT", "SALES.DAT"}) {
    EXPECT_THAT(check_data_file(dir.file(name)).faults, IsEmpty()) << name;
  }
}

TEST_F(RecmanTest, SecondProcessWaitsForTheWriteLock) {
  make("ITEMS.DAT", kUnique);
  Signal locked, committed;
  const pid_t child = start_child([&] {
    RecordManager writer(connect());
    Block items(writer, kUnique);
    if (items.open("ITEMS.DAT") != kOk || items.call(kBeginTransaction) != kOk) return 1;
    if (items.insert(make_record(kUnique, "CHILD")) != kOk) return 2;
    locked.send();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::int64_t before_commit = monotonic_ns();
    if (items.call(kEndTransaction) != kOk) return 3;
    committed.send(before_commit);
    return 0;
  });
  ASSERT_TRUE(locked.wait());

  Block& items = block(kUnique);
  ASSERT_EQ(items.open("ITEMS.DAT"), kOk);
  // Reading goes on meanwhile, without what is not yet committed.
  EXPECT_EQ(items.call(kGetFirst), kEndOfFile);
  const std::int64_t started = monotonic_ns();
  ASSERT_EQ(items.insert(make_record(kUnique, "PARENT")), kOk);
  const std::int64_t finished = monotonic_ns();
  std::int64_t child_committing = 0;
  ASSERT_TRUE(committed.wait(&child_committing));
  EXPECT_EQ(wait_child(child), 0);
  // The insert was asked for while the child held the lock and was done
  // only once the child had let it go.
  EXPECT_LT(started, child_committing);
  EXPECT_GT(finished, child_committing);
  EXPECT_THAT(scan_keys(items), ElementsAre("CHILD", "PAREN"));
}

// Long work commits one transaction after another. A process waiting for
// the files meanwhile is seen as waiting, and once the work lets it in it
// has its turn before the work goes on; nobody waits when nobody asks.
TEST_F(RecmanTest, LongWorkSeesAWaitingWriterAndLetsItIn) {
  make("ITEMS.DAT", kUnique);
  Signal locked, committed;
  // The child is started before this process opens the file: a connection
  // must not be carried across fork.
  const pid_t child = start_child([&] {
    RecordManager writer(connect());
    Block other(writer, kUnique);
    if (other.open("ITEMS.DAT") != kOk || !locked.wait()) return 1;
    // A save: its own transaction, begun when the files are free.
    if (other.call(kBeginTransaction) != kOk) return 2;
    if (other.insert(make_record(kUnique, "OTHER")) != kOk) return 3;
    if (other.call(kEndTransaction) != kOk) return 4;
    committed.send();
    return 0;
  });
  Block& items = block(kUnique);
  ASSERT_EQ(items.open("ITEMS.DAT"), kOk);
  EXPECT_FALSE(manager.others_waiting());
  ASSERT_EQ(items.call(kBeginTransaction), kOk);
  locked.send();
  // Each transaction holds the lock for a while; the next begins right
  // after it unless someone waits. However long the child takes to ask for
  // the files (a loaded machine), the work sees it waiting; let in, it
  // commits within a transaction or two. Without the turn a waiting writer
  // gets in only by the chance of looking in the moment between, which
  // takes a hundred transactions and more.
  constexpr int kMostTurnsAfterSeen = 5;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int after_seen = -1;  // transactions since the child was seen waiting
  for (int transaction = 0;
       !committed.ready() && after_seen < kMostTurnsAfterSeen && std::chrono::steady_clock::now() < give_up;
       ++transaction) {
    ASSERT_EQ(items.insert(make_record(kUnique, "K" + std::to_string(transaction))), kOk);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(items.call(kEndTransaction), kOk);
    if (after_seen >= 0) {
      ++after_seen;
    } else if (manager.others_waiting()) {
      after_seen = 0;
      manager.let_others_in();
    }
    ASSERT_EQ(items.call(kBeginTransaction), kOk);
  }
  ASSERT_EQ(items.call(kEndTransaction), kOk);
  EXPECT_GE(after_seen, 0) << "the waiting writer was never seen";
  EXPECT_LT(after_seen, kMostTurnsAfterSeen) << "the other writer did not get its turn";
  EXPECT_TRUE(committed.wait());
  EXPECT_EQ(wait_child(child), 0);
  EXPECT_FALSE(manager.others_waiting());
}

}  // namespace
}  // namespace inv::recman::testing
