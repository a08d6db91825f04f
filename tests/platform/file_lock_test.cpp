/*
 * Takes locks on named files in a temporary directory and checks who is refused, who waits and
 * what fails. The test holds both sides of a conflict in one process, through one DirectoryFiles
 * object. A lock lives as long as the pointer that try_lock or wait_for_lock returns, and a null
 * pointer means that another holder stands in the way. Errors of the file system come as
 * exceptions instead.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/temporary_directory.h"

namespace inv {
namespace {

using platform::LockMode;

using FileLockTest = TemporaryDirectoryTest;

TEST_F(FileLockTest, ExclusiveAndSharedLocksExcludeAsTheyShould) {
  platform::DirectoryFiles files(dir_);
  struct Case {
    LockMode held, wanted;
    bool granted;
  };
  const Case cases[] = {{LockMode::kShared, LockMode::kShared, true},
                        {LockMode::kShared, LockMode::kExclusive, false},
                        {LockMode::kExclusive, LockMode::kShared, false},
                        {LockMode::kExclusive, LockMode::kExclusive, false}};
  // Both locks are local to the loop body, so each round starts with A.LCK free again.
  for (const Case& c : cases) {
    auto held = files.try_lock("A.LCK", c.held);
    ASSERT_NE(held, nullptr);
    auto wanted = files.try_lock("A.LCK", c.wanted);
    EXPECT_EQ(wanted != nullptr, c.granted) << static_cast<int>(c.held) << " then " << static_cast<int>(c.wanted);
    // Another lock file is another lock.
    EXPECT_NE(files.try_lock("B.LCK", LockMode::kExclusive), nullptr);
  }
  // Releasing a lock leaves its file in place; the file's existence says nothing about whether it
  // is held.
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/A.LCK"));
}

TEST_F(FileLockTest, ReleasedWhenTheLockGoes) {
  platform::DirectoryFiles files(dir_);
  auto first = files.try_lock("A.LCK", LockMode::kExclusive);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(files.try_lock("A.LCK", LockMode::kExclusive), nullptr);
  first.reset();
  EXPECT_NE(files.try_lock("A.LCK", LockMode::kExclusive), nullptr);
}

TEST_F(FileLockTest, WaitingTakesTheLockOnceItsHolderLetsGo) {
  using namespace std::chrono_literals;
  platform::DirectoryFiles files(dir_);
  auto held = files.try_lock("A.LCK", LockMode::kShared);
  ASSERT_NE(held, nullptr);
  std::atomic<bool> let_go{false};
  std::thread holder([&] {
    std::this_thread::sleep_for(100ms);
    // The flag is set before the lock goes, so a waiter that was rightly granted the lock must
    // find it true.
    let_go = true;
    held.reset();
  });
  // The limit is far above the 100 ms hold, so a slow machine does not turn the wait into a
  // timeout.
  auto waited = platform::wait_for_lock(files, "A.LCK", LockMode::kExclusive, 10s);
  // This and the next check are EXPECT, not ASSERT: leaving the test before the join would destroy
  // a running thread object, which ends the whole process.
  EXPECT_TRUE(let_go) << "granted while the shared lock was still held";
  EXPECT_NE(waited, nullptr);
  holder.join();
}

TEST_F(FileLockTest, WaitingGivesUpAfterItsLimit) {
  using namespace std::chrono_literals;
  platform::DirectoryFiles files(dir_);
  auto held = files.try_lock("A.LCK", LockMode::kExclusive);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(platform::wait_for_lock(files, "A.LCK", LockMode::kShared, 50ms), nullptr);
  // With a limit of zero the call still tries once: it is refused here, and granted below when the
  // lock is free.
  EXPECT_EQ(platform::wait_for_lock(files, "A.LCK", LockMode::kExclusive, 0ms), nullptr);
  held.reset();
  EXPECT_NE(platform::wait_for_lock(files, "A.LCK", LockMode::kShared, 0ms), nullptr);
}

TEST_F(FileLockTest, ALockFileThatCannotBeMadeIsAFailure) {
  platform::DirectoryFiles files(dir_ + "/missing");
  try {
    files.try_lock("A.LCK", LockMode::kShared);
    // Reached only when nothing was thrown. A null result would not do either, since it would look
    // like a lock held by someone else.
    ADD_FAILURE() << "a lock in a missing directory was granted";
  } catch (const platform::Failure& failure) {
    EXPECT_EQ(failure.code(), platform::kFileNotFound);
  }
}

}  // namespace
}  // namespace inv
