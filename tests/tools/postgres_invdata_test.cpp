// The data-file utility on the database: the same answers as on the files,
// and migrate, which copies a directory's data and settings files into the
// database and back. These run in the runs on the database alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "server/test_server.h"

namespace inv {
namespace {

using ::testing::HasSubstr;

// The order matters: dumps() joins the files in this order, and the failed migration below spells
// out the same five names as the text of an empty set. The settings files are not listed, so a
// test that cares about them compares them on its own.
const char* const kDataFiles[] = {"MQINVMAS.DAT", "MQINVSAL.DAT", "MQINVPUR.DAT", "MQINVSPL.DAT", "MQINVLED.DAT"};

// Binary mode keeps each CR LF as stored, which the byte comparison of the settings files needs. A
// file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The exit code of one run with what it wrote to each stream; status is -1 when the process did
// not exit by itself, so it matches none of the codes expected here.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Each test has a temporary directory of its own and two stores, one for running the utility on
// the database and one for running it on plain files. The members are built before the
// constructor's body runs, and the destructor's body removes the directory while both stores still
// exist.
class PostgresInvdata : public ::testing::Test {
 protected:
  PostgresInvdata() {
    // mkdtemp writes the final name over the six X's in place, so it needs a string it may change.
    // After a throw here the destructor does not run; top_ is set only once the directory exists.
    std::string pattern = (std::filesystem::temp_directory_path() / "invdata-pg-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    top_ = pattern;
  }
  ~PostgresInvdata() override { std::filesystem::remove_all(top_); }

  // Only forms the path. Some tests create the directory themselves, others leave that to the
  // command they run.
  std::string dir(const std::string& name) const { return top_ + "/" + name; }

  // Runs invdata on the files, or on the test's schema of the database.
  Outcome invdata(const std::string& arguments, bool on_database) {
    // Both files stand beside the directories the tests name, not inside them, and each run
    // overwrites them, so they are read back before invdata returns.
    const std::string out = top_ + "/out", err = top_ + "/err";
    // The store's prefix is what decides where the utility works; the rest of the line is the same
    // for both. The shell splits the arguments at their spaces.
    const std::string command = (on_database ? database_ : files_only_).command_prefix() + INVDATA_BINARY + " " +
                                arguments + " >" + out + " 2>" + err;
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code, and WEXITSTATUS has a meaning only if
    // WIFEXITED holds.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
  }
  Outcome on_files(const std::string& arguments) { return invdata(arguments, false); }
  Outcome on_database(const std::string& arguments) { return invdata(arguments, true); }

  // Every data file of a directory, or of the database, dumped.
  std::string dumps(const std::string& directory, bool from_database) {
    std::string all;
    for (const char* name : kDataFiles) {
      const Outcome dump = invdata("dump " + directory + "/" + name, from_database);
      // An ASSERT would return without a value, which a function returning a string cannot do; so
      // a failed dump is reported and the loop goes on.
      EXPECT_EQ(dump.status, 0) << name << ": " << dump.err;
      // The name ahead of each dump marks where a file begins, so records that landed in the wrong
      // file change the text.
      all += std::string(name) + "\n" + dump.out;
    }
    return all;
  }

  // Must stay above the two stores: members are built in the order of declaration, and both stores
  // are given this one.
  platform::DirectoryFiles files_{"."};
  test::TestStore database_{files_, true};
  test::TestStore files_only_{files_, false};

 private:
  std::string top_;
};

// The paths in what a command prints, taken out, so that answers about two
// places compare.
std::string without(std::string text, const std::string& path) {
  // Each erase shortens the text, which ends the loop. The path must not be empty, since an empty
  // one is found at once and erases nothing.
  for (auto at = text.find(path); at != std::string::npos; at = text.find(path)) text.erase(at, path.size());
  return text;
}

TEST_F(PostgresInvdata, CommandsGiveTheSameAnswersAsOnTheFiles) {
  const std::string sample = std::string(INVENTORY_SOURCE_DIR) + "/sample/";
  const std::string files = dir("files");
  std::filesystem::create_directory(files);
  // The steps build on each other, so their order is part of the test: the second import of the
  // items and the second create meet a store that is already filled.
  const std::vector<std::string> script = {
      "create DIR",
      "check DIR",
      "import DIR/MQINVSPL.DAT " + sample + "suppliers.csv",
      "import DIR/MQINVMAS.DAT " + sample + "items.csv",
      "import DIR/MQINVPUR.DAT " + sample + "purchases.csv",
      "import DIR/MQINVSAL.DAT " + sample + "sales.csv",
      "import DIR/MQINVMAS.DAT " + sample + "items.csv",  // refused: every key is there already
      "create DIR",
      "check DIR",
      "dump DIR/MQINVSAL.DAT",
      "export DIR/MQINVMAS.DAT",
      "dump DIR/MISSING.DAT",
  };
  for (const std::string& step : script) {
    SCOPED_TRACE(step);
    std::string arguments = step;
    for (auto at = arguments.find("DIR"); at != std::string::npos; at = arguments.find("DIR")) {
      arguments.replace(at, 3, files);
    }
    const Outcome on_files_run = on_files(arguments);
    const Outcome on_database_run = on_database(arguments);
    EXPECT_EQ(on_database_run.status, on_files_run.status) << on_database_run.err;
    EXPECT_EQ(on_database_run.out, on_files_run.out);
    EXPECT_EQ(without(on_database_run.err, files), without(on_files_run.err, files));
  }
  // Two runs that failed alike would also agree; the fixed count shows that the imports really
  // stored records.
  EXPECT_THAT(on_database("check " + files).out, HasSubstr("MQINVMAS.DAT: 37 records"));
}

TEST_F(PostgresInvdata, MigrateCopiesEveryRecordBothWaysIntoEmptyFilesOnly) {
  const std::string shop = dir("shop"), back = dir("back");
  ASSERT_EQ(on_files("generate " + shop + " 500").status, 0);
  // Taken from the files before anything is copied; every later state, in either place, is held
  // against this text.
  const std::string original = dumps(shop, false);
  // The settings files, to the byte; the price factors the database has
  // already are replaced.
  const std::string tax = " 0.0650 Y  N \r\n\r\nkept too\r\n", factors = " 1.2500  0.7500\r\n";
  platform::DirectoryFiles(shop).replace("MQINVTAS.DAT", tax);
  platform::DirectoryFiles(shop).replace("MQINVPCT.DAT", factors);
  ASSERT_EQ(database_.connect()->change_setting("MQINVPCT.DAT", [] { return std::optional<std::string>("old"); }),
            recman::kOk);

  Outcome run = on_database("migrate " + shop);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "MQINVMAS.DAT: 500 records copied\nMQINVSAL.DAT: 50 records copied\nMQINVPUR.DAT: 50 records copied\n"
            "MQINVSPL.DAT: 6 records copied\nMQINVLED.DAT: 0 records copied\nMQINVTAS.DAT: copied\n"
            "MQINVPCT.DAT: copied\n");
  EXPECT_EQ(dumps(shop, true), original);
  EXPECT_EQ(on_database("check " + shop).status, 0);
  std::optional<std::string> kept;
  ASSERT_EQ(database_.connect()->read_setting("MQINVTAS.DAT", kept), recman::kOk);
  EXPECT_EQ(kept, tax);
  ASSERT_EQ(database_.connect()->read_setting("MQINVPCT.DAT", kept), recman::kOk);
  EXPECT_EQ(kept, factors);

  // Nothing is merged into files that hold records, either way.
  run = on_database("migrate " + shop);
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("MQINVMAS.DAT holds records already"));
  EXPECT_EQ(dumps(shop, true), original);
  run = on_database("migrate --to " + shop);
  EXPECT_EQ(run.status, 1);
  // The directory still holds its own records, so copying back into it is refused and must leave
  // them as they were.
  EXPECT_EQ(dumps(shop, false), original);

  // The test never creates this directory, so the copy starts from nothing.
  run = on_database("migrate --to " + back);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dumps(back, false), original);
  EXPECT_EQ(on_files("check " + back).status, 0);
  EXPECT_EQ(read_file(back + "/MQINVTAS.DAT"), tax);
  EXPECT_EQ(read_file(back + "/MQINVPCT.DAT"), factors);
}

TEST_F(PostgresInvdata, MigrateThatFailsHalfWayCopiesNothing) {
  const std::string shop = dir("shop");
  ASSERT_EQ(on_files("generate " + shop + " 300").status, 0);
  // A sale that cannot be read, after the items have been copied.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((shop + "/MQINVSAL.DAT").c_str(), &db), SQLITE_OK);
  // The statement succeeds even if it matches no row; the message expected below shows that the
  // damage was met.
  ASSERT_EQ(sqlite3_exec(db, "UPDATE records SET data = x'00' WHERE seq = 10", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  // A settings file that is sound in itself, to show that it is not copied either when a data file
  // fails.
  platform::DirectoryFiles(shop).replace("MQINVTAS.DAT", " 0.0650 Y  N \r\n");

  const Outcome run = on_database("migrate " + shop);
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("MQINVSAL.DAT: reading stopped"));
  const std::string empty = "MQINVMAS.DAT\nMQINVSAL.DAT\nMQINVPUR.DAT\nMQINVSPL.DAT\nMQINVLED.DAT\n";
  EXPECT_EQ(dumps(shop, true), empty) << "the items copied before the damaged sale were kept";
  std::optional<std::string> setting;
  ASSERT_EQ(database_.connect()->read_setting("MQINVTAS.DAT", setting), recman::kOk);
  // No value at all, which differs from a setting stored as empty text.
  EXPECT_EQ(setting, std::nullopt);
}

// The text the lists search by words is a column beside each record on the
// database; check holds it against the record, as it holds the files' index.
TEST_F(PostgresInvdata, CheckNamesARecordWhoseSearchTextDiffersFromIt) {
  const std::string shop = dir("shop");
  std::filesystem::create_directory(shop);
  ASSERT_EQ(on_database("create " + shop).status, 0);
  ASSERT_EQ(on_database("import " + shop + "/MQINVSPL.DAT " + INVENTORY_SOURCE_DIR + "/sample/suppliers.csv").status,
            0);
  ASSERT_EQ(on_database("check " + shop).status, 0);

  // Each file's records are in a table named after the file's id, so the id is looked up first.
  const std::string id = database_.schema().query("SELECT id FROM files WHERE name = 'MQINVSPL.DAT'");
  // Only the search text changes; the record beside it stays, so the two now disagree.
  database_.schema().execute("UPDATE records_" + id + " SET text = 'OLD NAME' WHERE seq = 1");
  const Outcome run = on_database("check " + shop);
  EXPECT_EQ(run.status, 1);
  // The expected text stops after the opening quote, so it does not depend on the sample's first
  // supplier.
  EXPECT_THAT(run.out, HasSubstr("text index: record 1 is indexed as \"OLD NAME\" where it holds \""));
}

TEST_F(PostgresInvdata, MigrateNeedsADatabase) {
  const Outcome run = on_files("migrate " + dir("shop"));
  // 2 here, against 1 for a copy that was refused or broke off. The directory does not exist
  // either, yet the message is about the database.
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr("INVENTORY_DATABASE names no database"));
}

}  // namespace
}  // namespace inv
