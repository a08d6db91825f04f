// invdata check on data files damaged behind the record manager's back, in
// the ways its other tests leave out: a record of the wrong length, a key of
// the wrong length, a damaged page of the store, a sequence that would hand
// out a number again, and a unique file whose index lets duplicates in. Each
// exits 1 and names the fault under the file's line.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "data/data_files.h"
#include "platform/files.h"
#include "recman/record_manager.h"
#include "tools/command.h"

namespace inv {
namespace {

namespace fs = std::filesystem;

void run_sql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  const std::string message = error != nullptr ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(result, SQLITE_OK) << message;
}

// Overwrites the first cell pointer of the records table's root page, so
// that the page points past its own end.
void damage_records_page(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_schema "
                               "WHERE name = 'records'",
                               -1, &statement, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  const long root = sqlite3_column_int64(statement, 0);
  const long page_size = sqlite3_column_int64(statement, 1);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  // A leaf page's header is 8 bytes; its cell pointers follow.
  file.seekp((root - 1) * page_size + 8);
  file.write("\xFF\xFF", 2);
  ASSERT_TRUE(static_cast<bool>(file));
}

class CheckFaults : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "inventory-check-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string file(const char* name) const { return dir_ + "/" + name; }
  Outcome invdata(const std::string& arguments) const {
    return run(std::string("'") + INVDATA_BINARY + "' " + arguments + " 2>&1");
  }
  // Three items in new files.
  void fill() {
    ASSERT_EQ(invdata("create '" + dir_ + "'").status, 0);
    platform::DirectoryFiles files(dir_);
    recman::RecordManager manager(files);
    data::DataFiles data(manager);
    ASSERT_EQ(data.open(data.items), 0);
    for (const char* number : {"A1", "B2", "C3"}) {
      data.items.working = data::ItemRecord{};
      data.items.working.item_no = number;
      data.items.store_all();
      ASSERT_EQ(data.insert(data.items), 0);
    }
    data.close(data.items);
    data.stop();
  }

  std::string dir_;
};

TEST_F(CheckFaults, EachDamageOfTheItemMasterIsFoundAndNamed) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> damage;
    const char* fault;  // a fault line under the item master's line holds this
  } cases[] = {
      {"a record of the wrong length",
       [](const std::string& path) { run_sql(path, "UPDATE records SET data = zeroblob(80) WHERE seq = 2"); },
       "record 2: 80 bytes where records have 174"},
      {"a key of the wrong length",
       [](const std::string& path) { run_sql(path, "UPDATE records SET key = X'4131' WHERE seq = 1"); },
       "record 1: key of 2 bytes where keys have 12"},
      {"a damaged page", damage_records_page, "store: "},
      {"a sequence behind the records",
       [](const std::string& path) { run_sql(path, "UPDATE sqlite_sequence SET seq = 1 WHERE name = 'records'"); },
       "sequence: 1 is behind record 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    fill();
    c.damage(file("MQINVMAS.DAT"));
    const Outcome outcome = invdata("check '" + dir_ + "'");
    EXPECT_EQ(outcome.status, 1) << outcome.out;
    const std::size_t line = outcome.out.find("MQINVMAS.DAT: ");
    ASSERT_NE(line, std::string::npos) << outcome.out;
    const std::size_t next_file = outcome.out.find("\nMQINV", line);
    const std::string about = outcome.out.substr(line, next_file - line);
    EXPECT_NE(about.find(std::string("\n  ") + c.fault), std::string::npos) << outcome.out;
  }
}

// Without its unique index an item master would take two items of one
// number; such a file is not taken for one of ours at all.
TEST_F(CheckFaults, AUniqueFileWithoutItsUniqueIndexIsRefused) {
  fill();
  run_sql(file("MQINVMAS.DAT"),
          "DROP INDEX records_key; CREATE INDEX records_key ON records(key, seq); "
          "INSERT INTO records(key, data) SELECT key, data FROM records WHERE seq = 1");
  const Outcome outcome = invdata("check '" + dir_ + "'");
  EXPECT_EQ(outcome.status, 1) << outcome.out;
  EXPECT_NE(outcome.out.find("MQINVMAS.DAT: not a data file\n"), std::string::npos) << outcome.out;

  // The program refuses it too: start-up cannot open the item master.
  platform::DirectoryFiles files(dir_);
  recman::RecordManager manager(files);
  data::DataFiles data(manager);
  EXPECT_NE(data.open(data.items), 0);
  data.stop();
}

}  // namespace
}  // namespace inv
