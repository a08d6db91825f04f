// Backups taken with invdata while a station posts, restored into new
// directories: each restored directory passes the check, and its items,
// ledger and waiting transactions agree, as they did at one moment of the
// posting. And what a restore refuses, keeps and puts back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/backups.h"
#include "stock/posting_run.h"
#include "stock/transaction_scripts.h"
#include "support/invdata_run.h"
#include "support/scenario.h"

namespace inv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

TEST(Backups, TakenWhileAStationPostsTheyRestoreToOneMomentOfTheBusiness) {
  // Enough to post for a few seconds, so that backups meet it half-way.
  constexpr int kScale = 10;
  WorkDir dir;
  fill_business(dir, kScale);
  WorkDir restores(WorkDir::Options{.data_files = false, .screens = false, .settings = false});

  const std::unique_ptr<ChildProcess> child = start_child(dir, script_processing);
  ASSERT_TRUE(child->wait_for_signal());  // the posting of purchases begins
  std::vector<std::string> backups;
  const auto take_backup = [&] {
    const std::string backup = restores.file("backup" + std::to_string(backups.size()));
    const CommandOutcome run = run_invdata(dir, {"backup", dir.path(), backup});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "backup of " + dir.path() + " taken into " + backup + ", checked sound\n");
    backups.push_back(backup);
  };
  for (int marks = 0; marks < 2 && backups.size() < 40;) {
    take_backup();
    while (marks < 2 && child->signal_given()) ++marks;
  }
  ASSERT_TRUE(child->succeeded()) << "status " << child->finish();
  // And one of the business once posted: on a loaded machine a posting may
  // end while the first backup is being checked, and the first and this one
  // are still two moments.
  take_backup();

  std::set<std::pair<std::size_t, std::size_t>> moments;  // purchases and sales waiting in each
  for (std::size_t n = 0; n < backups.size(); ++n) {
    SCOPED_TRACE(backups[n]);
    const std::string restored = restores.file("restored" + std::to_string(n));
    const CommandOutcome run = run_invdata({"restore", backups[n], restored});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("the files of " + restored + " are checked sound"));
    EXPECT_EQ(run_invdata({"check", restored}).status, 0);
    expect_ledger_agrees(restored, kScale);
    moments.insert(
        {read_raw_records_at(restored, "MQINVPUR.DAT").size(), read_raw_records_at(restored, "MQINVSAL.DAT").size()});
  }
  std::string seen;
  for (const auto& [purchases, sales] : moments) seen += " " + std::to_string(purchases) + "/" + std::to_string(sales);
  EXPECT_GE(moments.size(), 2u) << backups.size() << " backups, purchases/sales waiting in them:" << seen;
}

class SqliteRestoreTest : public ::testing::Test {
 protected:
  SqliteRestoreTest() {
    insert_records(dir_, std::vector{item("A1", "BEFORE")});
    const CommandOutcome run = run_invdata({"backup", dir_.path(), backup()});
    if (run.status != 0) throw std::runtime_error(run.err);
    insert_records(dir_, std::vector{item("B2", "AFTER")});
  }
  std::string backup() const { return outside_.file("backup"); }
  std::vector<std::string> item_numbers() const {
    std::vector<std::string> numbers;
    for (const auto& record : read_records<data::ItemRecord>(dir_)) numbers.push_back(record.item_no.substr(0, 2));
    return numbers;
  }

  WorkDir dir_;
  WorkDir outside_{WorkDir::Options{.data_files = false, .screens = false, .settings = false}};
};

// The files a restore replaces are moved, as they were, into a backup of
// their own; the directory then holds the backup's files.
TEST_F(SqliteRestoreTest, PutsTheBackupBackAndKeepsTheFilesItReplaced) {
  std::map<std::string, std::string> replaced;
  for (const char* name : {"MQINVMAS.DAT", "MQINVLED.DAT", "MQINVTAS.DAT"}) replaced[name] = dir_.read(name);
  const CommandOutcome run = run_invdata({"restore", backup(), dir_.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(item_numbers(), std::vector<std::string>{"A1"});
  const std::string said = "the files they replaced are kept in ";
  const auto at = run.out.find(said);
  ASSERT_NE(at, std::string::npos) << run.out;
  const std::string kept = run.out.substr(at + said.size(), run.out.find('\n', at) - at - said.size());
  EXPECT_THAT(kept, ::testing::MatchesRegex(dir_.path() + "/backups/[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}-replaced"));
  const std::string kept_in_dir = kept.substr(dir_.path().size() + 1);
  for (const auto& [name, bytes] : replaced) EXPECT_EQ(dir_.read(kept_in_dir + "/" + name), bytes) << name;
  // The kept files are a backup that restores too.
  const CommandOutcome back = run_invdata({"restore", kept, dir_.path()});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(item_numbers(), (std::vector<std::string>{"A1", "B2"}));
}

TEST_F(SqliteRestoreTest, RefusesABackupThatIsNotWholeAndSoundAndChangesNothing) {
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;  // empty: the file is removed
    const char* fault;
  };
  const Case cases[] = {
      {"a file missing", "MQINVLED.DAT", "", "MQINVLED.DAT: missing"},
      {"a damaged file", "MQINVMAS.DAT", std::string(8192, 'x'), "MQINVMAS.DAT: not a data file"},
      {"another kind of file", "MQINVSPL.DAT", "<sales>", "MQINVSPL.DAT: not a data file of its kind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string spoilt_name = std::string("spoilt-") + c.file;
    const std::string spoilt = outside_.file(spoilt_name);
    fs::copy(backup(), spoilt, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    if (c.bytes.empty()) {
      fs::remove(spoilt + "/" + c.file);
    } else if (c.bytes == "<sales>") {
      fs::copy_file(spoilt + "/MQINVSAL.DAT", spoilt + "/" + c.file, fs::copy_options::overwrite_existing);
    } else {
      outside_.write(spoilt_name + "/" + c.file, c.bytes);
    }
    const std::string items = dir_.read("MQINVMAS.DAT");
    const CommandOutcome run = run_invdata({"restore", spoilt, dir_.path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("is not a sound backup (" + std::string(c.fault) + "); nothing was restored"));
    EXPECT_EQ(dir_.read("MQINVMAS.DAT"), items);
    EXPECT_FALSE(dir_.exists("backups"));
  }
  const CommandOutcome taken = run_invdata({"backup", dir_.path(), backup()});
  EXPECT_EQ(taken.status, 1);
  EXPECT_THAT(taken.err, HasSubstr("is there already; no backup was taken"));
  for (const std::vector<std::string>& wrong : {std::vector<std::string>{"backup"},
                                                {"backup", "a", "b", "c"},
                                                {"restore", backup()},
                                                {"restore", "a", "b", "c"}}) {
    EXPECT_EQ(run_invdata(wrong).status, 2) << wrong.size();
  }
}

// The program holds its directory's files in use for as long as it runs: a
// restore is refused meanwhile, and a program does not start while a
// restore holds them.
TEST_F(SqliteRestoreTest, NeverReplacesFilesAStationHasOpen) {
  Scenario scenario(dir_);
  CommandOutcome refused;
  scenario.keys().check([&](const platform::Video&) { refused = run_invdata({"restore", backup(), dir_.path()}); });
  scenario.enter("7");
  ASSERT_EQ(scenario.run(), 0);
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err, HasSubstr("are open at a station or in another command; nothing was restored"));
  EXPECT_EQ(item_numbers(), (std::vector<std::string>{"A1", "B2"}));

  platform::DirectoryFiles files(dir_.path());
  const auto restoring = files.try_lock(data::kFilesInUseLock, platform::LockMode::kExclusive);
  ASSERT_NE(restoring, nullptr);
  Scenario waiting(dir_);
  waiting.press(keys::kEnter);
  EXPECT_EQ(waiting.run(), 1);
  EXPECT_EQ(waiting.text_at(21, 26, 25), "FILES ARE BEING RESTORED!");
  const CommandOutcome history = run_invdata({"history", dir_.path(), "A1"});
  EXPECT_EQ(history.status, 1);
  EXPECT_THAT(history.err, HasSubstr("a restore is putting the files back"));
}

}  // namespace
}  // namespace inv::test
