// The database server restarted while a station posts: as after a crash of
// the server, its recovery keeps every transaction that committed and none
// that did not. The station's posting ends in the general error handling;
// processed again once the server is back, every item ends with exactly the
// figures of one uninterrupted run, and the ledger holds one entry for every
// transaction posted. These restart the test command's server, so their
// test program runs on its own, and in the runs on the database alone.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "stock/posting_run.h"
#include "support/scenario.h"

namespace inv::test {
namespace {

using Clock = std::chrono::steady_clock;

// Stops the server at once, as a crash would (no shutdown checkpoint), and
// starts it again with its options; returns once it takes connections.
void restart_server() {
  const char* data = std::getenv("INVENTORY_TEST_SERVER");
  const char* bin = std::getenv("INVENTORY_TEST_SERVER_BIN");
  ASSERT_TRUE(data != nullptr && bin != nullptr) << "scripts/with-test-server names the server";
  // The server refuses to run as root: it runs as the owner of its files.
  std::string as_owner;
  if (::geteuid() == 0) {
    struct stat status {};
    ASSERT_EQ(::stat(data, &status), 0);
    const passwd* owner = ::getpwuid(status.st_uid);
    ASSERT_NE(owner, nullptr);
    as_owner = std::string("runuser -u ") + owner->pw_name + " -- ";
  }
  const std::string command =
      as_owner + "'" + bin + "/pg_ctl' -D '" + data + "' -m immediate -w -t 60 restart >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void process_all(const WorkDir& dir) {
  Scenario scenario(dir);
  script_processing(scenario, [] {});
  ASSERT_EQ(scenario.run(), 0);
}

TEST(PostgresServerRestart, DuringPostingLosesNothingAndPostsNothingTwice) {
  WorkDir original;
  fill_business(original);
  WorkDir reference;
  copy_business(original, reference);
  process_all(reference);
  const std::vector<std::string> expected = read_raw_records(reference, "MQINVMAS.DAT");
  ASSERT_NE(expected, read_raw_records(original, "MQINVMAS.DAT"));

  WorkDir timed;
  copy_business(original, timed);
  const Clock::duration posting = time_between_marks(timed, script_processing, 3);

  constexpr int kTrials = 6;
  std::set<std::pair<std::size_t, std::size_t>> left_waiting;
  int interrupted = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    WorkDir dir;
    copy_business(original, dir);
    const auto station = start_child(dir, script_processing);
    ASSERT_TRUE(station->wait_for_signal());
    sleep_for(std::chrono::duration_cast<Clock::duration>(posting * (trial + 0.5) / kTrials));
    restart_server();
    // The station has met the lost connection, or finished before it; it
    // ends either way.
    const int status = station->finish();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++interrupted;

    left_waiting.insert({read_records<data::PurchaseRecord>(dir).size(), read_records<data::SaleRecord>(dir).size()});
    expect_ledger_agrees(dir);
    process_all(dir);
    EXPECT_EQ(read_raw_records(dir, "MQINVMAS.DAT"), expected);
    EXPECT_TRUE(read_records<data::PurchaseRecord>(dir).empty());
    EXPECT_TRUE(read_records<data::SaleRecord>(dir).empty());
    expect_ledger_agrees(dir);
  }
  std::string stages;
  for (const auto& [purchases, sales] : left_waiting) {
    stages += " " + std::to_string(purchases) + "/" + std::to_string(sales);
  }
  EXPECT_GE(left_waiting.size(), 2u) << "purchases/sales left waiting after the restarts:" << stages;
  EXPECT_GE(interrupted, 1) << "no restart met the posting";
}

}  // namespace
}  // namespace inv::test
