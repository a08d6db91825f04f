// What several processes on one set of files need of the record manager:
// the record a position block stands on read again by its identity, waits
// for another process's lock told to a watcher that may give them up, and a
// commit that cannot have its lock undone rather than left half done.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "recman/recman_fixture.h"

namespace inv::recman::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::EndsWith;

TEST_F(RecmanTest, GetCurrentReadsTheVeryRecordAgainWhateverItsKeyShares) {
  Block& file = make_open("DUPS.DAT", kDuplicates);
  EXPECT_EQ(file.call(kGetCurrent), kNoCurrentRecord) << "a block that stands on nothing";
  for (const char* rest : {"one", "two"}) ASSERT_EQ(file.insert(make_record(kDuplicates, "A", rest)), kOk);
  ASSERT_EQ(file.insert(make_record(kDuplicates, "B", "three")), kOk);
  // The block stands on the second record of key A.
  ASSERT_EQ(file.get(kGetEqual, "A"), kOk);
  ASSERT_EQ(file.call(kGetNext), kOk);
  ASSERT_EQ(file.record(), make_record(kDuplicates, "A", "two"));

  // Another manager, as another process would, changes that record and
  // deletes the one before it.
  RecordManager other(connect());
  Block theirs(other, kDuplicates);
  ASSERT_EQ(theirs.open("DUPS.DAT"), kOk);
  ASSERT_EQ(theirs.get(kGetEqual, "A"), kOk);
  ASSERT_EQ(theirs.call(kGetNext), kOk);
  ASSERT_EQ(theirs.update(make_record(kDuplicates, "A", "TWO")), kOk);
  ASSERT_EQ(theirs.get(kGetEqual, "A"), kOk);
  ASSERT_EQ(theirs.call(kDelete), kOk);

  file.data.assign(file.data.size(), '#');
  ASSERT_EQ(file.call(kGetCurrent), kOk);
  EXPECT_EQ(file.record(), make_record(kDuplicates, "A", "TWO"));
  ASSERT_EQ(file.update(make_record(kDuplicates, "A", "mine")), kOk) << "it is the current record again";

  ASSERT_EQ(theirs.get(kGetEqual, "A"), kOk);
  ASSERT_EQ(theirs.call(kDelete), kOk);
  const std::string before = file.record();
  EXPECT_EQ(file.call(kGetCurrent), kKeyNotFound);
  EXPECT_EQ(file.record(), before) << "the buffer is left as it was";
  EXPECT_EQ(file.update(before), kNoCurrentRecord);
  // The block keeps its place: Get Next goes on with the record after it.
  ASSERT_EQ(file.call(kGetNext), kOk);
  EXPECT_EQ(file.record(), make_record(kDuplicates, "B", "three"));
}

// Records what a call that waits asks and tells, giving up after `limit`.
class RecordedWaits final : public LockWaits {
 public:
  explicit RecordedWaits(std::chrono::milliseconds limit) : limit_(limit) {}
  bool keep_waiting(std::chrono::milliseconds waited) override {
    asked.push_back(waited);
    return waited < limit_;
  }
  void wait_over() override { ++over; }

  std::vector<std::chrono::milliseconds> asked;
  int over = 0;

 private:
  std::chrono::milliseconds limit_;
};

// ITEMS.DAT, whose write lock a child holds for a while, and a block of the
// test's own manager on it, with the manager's waits watched.
class HeldLockTest : public RecmanTest {
 protected:
  Block& items_held_for(std::chrono::milliseconds hold, RecordedWaits& waits) {
    make("ITEMS.DAT", kUnique);
    Signal locked;
    holder_ = start_child([&, hold] {
      RecordManager holder(connect());
      Block items(holder, kUnique);
      if (items.open("ITEMS.DAT") != kOk || items.call(kBeginTransaction) != kOk) return 1;
      locked.send();
      std::this_thread::sleep_for(hold);
      return items.call(kEndTransaction) == kOk ? 0 : 2;
    });
    EXPECT_TRUE(locked.wait());
    manager.watch_lock_waits(&waits);
    Block& items = block(kUnique);
    EXPECT_EQ(items.open("ITEMS.DAT"), kOk);
    return items;
  }
  // The child's exit status once it has let the lock go.
  int holder_status() { return wait_child(holder_); }

 private:
  pid_t holder_ = -1;
};

TEST_F(HeldLockTest, AWaitForAnotherProcessesLockIsToldAndEndsWithTheCall) {
  RecordedWaits waits(10s);
  Block& items = items_held_for(600ms, waits);
  // Reads do not wait for a writer that has not begun to commit.
  EXPECT_EQ(items.call(kGetFirst), kEndOfFile);
  EXPECT_TRUE(waits.asked.empty());

  ASSERT_EQ(items.call(kBeginTransaction), kOk);
  ASSERT_GE(waits.asked.size(), 2u);
  EXPECT_GE(waits.asked.back(), 300ms) << "asked while the wait lasted, with the time waited";
  EXPECT_TRUE(std::is_sorted(waits.asked.begin(), waits.asked.end()));
  EXPECT_EQ(waits.over, 1) << "told once that the wait is over";
  ASSERT_EQ(items.insert(make_record(kUnique, "A")), kOk);
  ASSERT_EQ(items.call(kEndTransaction), kOk);
  EXPECT_EQ(waits.over, 1);
  EXPECT_EQ(holder_status(), 0);
}

TEST_F(HeldLockTest, AWaitGivenUpIsFileLockedWithTheFileNamed) {
  RecordedWaits waits(200ms);
  Block& items = items_held_for(1500ms, waits);
  // Had it waited for the lock, the begin would have had it.
  EXPECT_EQ(items.call(kBeginTransaction), kFileLocked);
  EXPECT_GE(waits.asked.back(), 200ms);
  EXPECT_EQ(waits.over, 1);
  EXPECT_EQ(manager.last_failure().code(), platform::kAccessDenied);
  EXPECT_THAT(manager.last_failure().detail(),
              EndsWith(store.on_database() ? "ITEMS.DAT: held by another station past the wait"
                                           : "ITEMS.DAT: database is locked"));
  // Nothing began: the next begin, once the lock is free, is a first one.
  EXPECT_EQ(holder_status(), 0);
  EXPECT_EQ(items.call(kBeginTransaction), kOk);
  EXPECT_EQ(items.call(kEndTransaction), kOk);
}

// A reader of another process keeps the file past the wait while the
// transaction commits: the commit gives up and the transaction is undone.
// (On the database a commit waits for no one.)
TEST_F(SqliteFileTest, ACommitThatCannotHaveItsLockIsUndone) {
  make("ITEMS.DAT", kUnique);
  Block& items = block(kUnique);
  ASSERT_EQ(items.open("ITEMS.DAT"), kOk);
  ASSERT_EQ(items.insert(make_record(kUnique, "OLD")), kOk);
  Signal reading;
  const pid_t reader = start_child([&] {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dir.file("ITEMS.DAT").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM records", -1, &rows, nullptr);
    // A statement that has begun and not finished holds the file's read lock.
    if (sqlite3_step(rows) != SQLITE_ROW) return 2;
    reading.send();
    std::this_thread::sleep_for(1500ms);
    sqlite3_finalize(rows);
    sqlite3_close(db);
    return 0;
  });
  ASSERT_TRUE(reading.wait());

  RecordedWaits waits(200ms);
  manager.watch_lock_waits(&waits);
  ASSERT_EQ(items.call(kBeginTransaction), kOk);
  ASSERT_EQ(items.insert(make_record(kUnique, "NEW")), kOk);
  EXPECT_EQ(items.call(kEndTransaction), kFileLocked);
  EXPECT_EQ(items.call(kAbortTransaction), kTransactionError) << "no transaction is left running";
  EXPECT_EQ(wait_child(reader), 0);
  EXPECT_THAT(scan_keys(items), ElementsAre("OLD  "));
}

}  // namespace
}  // namespace inv::recman::testing
