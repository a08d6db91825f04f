// What only the database store has: its tables in a schema named from
// outside, names of files as base names, tables that are not what they
// should be, and a server that goes away. These run in the runs on the
// database alone.
#include "recman/postgres_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/failure.h"
#include "recman/recman_fixture.h"

namespace inv::recman::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class PostgresStoreTest : public RecmanTest {
 protected:
  const test::TestSchema& schema() const { return store.schema(); }
  // The table of a file's records.
  std::string table_of(const std::string& name) const {
    return "records_" + schema().query("SELECT id FROM files WHERE name = '" + name + "'");
  }
  // A file of that name with records 10000, 10001, ... holding MARK0, MARK1, ...
  void make_filled(const std::string& name, int count) {
    make(name, kUnique);
    RecordManager filler(connect());
    Block file(filler, kUnique);
    ASSERT_EQ(file.open(name), kOk);
    for (int n = 0; n < count; ++n) {
      ASSERT_EQ(file.insert(make_record(kUnique, std::to_string(10000 + n), "MARK" + std::to_string(n))), kOk);
    }
  }
};

TEST_F(PostgresStoreTest, CreateMakesEachFileOnceWithItsDefinition) {
  const auto made = connect();
  EXPECT_EQ(made->create("ITEMS.DAT", kUnique), kOk);
  EXPECT_EQ(made->create("SALES.DAT", kDuplicates), kOk);
  EXPECT_EQ(made->create("ITEMS.DAT", kDuplicates), kFileExists);
  EXPECT_EQ(made->create("./other/ITEMS.DAT", kUnique), kFileExists) << "a path names the file by its base name";
  EXPECT_EQ(made->create("BAD.DAT", {20, 18, 5, false}), kInvalidOperation);
  EXPECT_EQ(made->create("BAD.DAT", {0, 0, 0, false}), kInvalidOperation);
  EXPECT_EQ(schema().query("SELECT string_agg(name, ',' ORDER BY name) FROM files"), "ITEMS.DAT,SALES.DAT");

  FileDefinition found;
  ASSERT_EQ(made->read_definition("SALES.DAT", found), kOk);
  EXPECT_EQ(found.record_length, 20);
  EXPECT_EQ(found.key_length, 5);
  EXPECT_TRUE(found.duplicates);
  EXPECT_EQ(made->read_definition("MISSING.DAT", found), kFileNotFound);

  // The second creation changed nothing: the file is still unique.
  Block& items = block(kUnique);
  ASSERT_EQ(items.open("ITEMS.DAT"), kOk);
  ASSERT_EQ(items.insert(make_record(kUnique, "A")), kOk);
  EXPECT_EQ(items.insert(make_record(kUnique, "A")), kDuplicateKey);
}

TEST_F(PostgresStoreTest, SchemaNameIsOneIdentifierWhateverItHolds) {
  // Quotes, a semicolon, blanks and capitals: one schema of exactly that name.
  ServerLocation odd = schema().location();
  odd.schema += "\"; DROP SCHEMA public; --";
  {
    const auto made = make_postgres_store(odd);
    ASSERT_EQ(made->create("ITEMS.DAT", kUnique), kOk);
    RecordManager station(make_postgres_store(odd));
    Block items(station, kUnique);
    ASSERT_EQ(items.open("ITEMS.DAT"), kOk);
    ASSERT_EQ(items.insert(make_record(kUnique, "A")), kOk);
    EXPECT_THAT(scan_keys(items), ElementsAre("A    "));
  }
  EXPECT_EQ(schema().query("SELECT count(*) FROM pg_namespace WHERE nspname = $$" + odd.schema + "$$"), "1");
  EXPECT_EQ(schema().query("SELECT count(*) FROM pg_namespace WHERE nspname = 'public'"), "1");
  schema().execute("DROP SCHEMA \"" + [&] {
    std::string quoted;
    for (char c : odd.schema) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted;
  }() + "\" CASCADE");

  // A name the server would cut is refused rather than shared.
  ServerLocation too_long = schema().location();
  too_long.schema = std::string(64, 's');
  try {
    make_postgres_store(too_long)->create("ITEMS.DAT", kUnique);
    ADD_FAILURE() << "a schema name of 64 bytes was taken";
  } catch (const platform::Failure& failure) {
    EXPECT_THAT(failure.what(), HasSubstr("63 bytes"));
  }
}

TEST_F(PostgresStoreTest, FileNamesAreBaseNamesOfPrintableCharacters) {
  make("NAMED.DAT", kUnique);
  const struct {
    const char* name;
    std::string key;
    Status status;
  } cases[] = {
      {"bare", "NAMED.DAT", kOk},
      {"in a directory", "./work/NAMED.DAT", kOk},
      {"another name", "named.dat", kFileNotFound},
      {"a directory alone", "NAMED.DAT/", kFileNotFound},
      {"a byte above 127", "NAMED\xE9.DAT", kFileNotFound},
      {"a control byte", "NAMED\x01.DAT", kFileNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Block& file = block(kUnique);
    EXPECT_EQ(file.open(c.key), c.status);
    if (c.status == kOk) {
      EXPECT_EQ(file.close(), kOk);
    }
  }
}

TEST_F(PostgresStoreTest, TablesNotOfOurShapeAreNotDataFiles) {
  const struct {
    const char* name;
    std::string damage;  // %T stands for the file's table
  } cases[] = {
      {"unique index dropped", "DROP INDEX %T_key"},
      {"index no longer unique", "DROP INDEX %T_key; CREATE INDEX %T_key ON %T(key)"},
      {"unique index on the record", "DROP INDEX %T_key; CREATE UNIQUE INDEX %T_key ON %T(data)"},
      {"key a text", "ALTER TABLE %T ALTER COLUMN key TYPE text USING encode(key, 'escape')"},
      {"a column more", "ALTER TABLE %T ADD COLUMN extra integer"},
      {"records table gone", "DROP TABLE %T"},
      {"key beyond the record", "UPDATE files SET key_offset = 18"},
      {"another format", "UPDATE files SET format_version = 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "SHAPE" + std::to_string(&c - cases) + ".DAT";
    make(name, kUnique);
    std::string sql = c.damage;
    for (auto at = sql.find("%T"); at != std::string::npos; at = sql.find("%T")) sql.replace(at, 2, table_of(name));
    if (sql.starts_with("UPDATE files")) sql += " WHERE name = '" + name + "'";
    schema().execute(sql);
    Block& file = block(kUnique);
    EXPECT_EQ(file.open(name), kNotADataFile);
    EXPECT_EQ(file.call(kGetFirst), kFileNotOpen);
    EXPECT_EQ(connect()->check(name).status, kNotADataFile);
  }
  // The manager goes on working.
  Block& good = make_open("GOOD.DAT", kUnique);
  ASSERT_EQ(good.insert(make_record(kUnique, "A")), kOk);
  EXPECT_THAT(scan_keys(good), ElementsAre("A    "));
}

TEST_F(PostgresStoreTest, DamagedRecordsAreReadErrorsAndFaultsOfTheCheck) {
  const struct {
    const char* name;
    std::string damage;  // %T stands for the file's table
    const char* fault;
  } cases[] = {
      {"record of another length", "UPDATE %T SET data = '\\x00' WHERE key = '10150'", "1 bytes where records have 20"},
      {"key of another length", "UPDATE %T SET key = '10150x' WHERE key = '10150'", "key of 6 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "DAMAGED" + std::to_string(&c - cases) + ".DAT";
    make_filled(name, 300);
    std::string sql = c.damage;
    sql.replace(sql.find("%T"), 2, table_of(name));
    schema().execute(sql);

    Block& file = block(kUnique);
    ASSERT_EQ(file.open(name), kOk);
    Status status = file.call(kGetFirst);
    int read = 0;
    for (; status == kOk; status = file.call(kGetNext)) ++read;
    EXPECT_EQ(status, kIoError) << "after " << read << " records";
    EXPECT_EQ(read, 150) << "the records before the damaged one are read";
    EXPECT_EQ(file.close(), kOk);

    const FileReport report = connect()->check(name);
    EXPECT_EQ(report.status, kOk);
    EXPECT_EQ(report.records, 300);
    ASSERT_EQ(report.faults.size(), 1u);
    EXPECT_THAT(report.faults[0], HasSubstr(c.fault));
  }
}

TEST_F(PostgresStoreTest, CheckCountsRecordsAndFindsWhatIsWrong) {
  make_filled("GOOD.DAT", 25'000);  // more than one batch of the check
  const FileReport sound = connect()->check("GOOD.DAT");
  EXPECT_EQ(sound.status, kOk);
  EXPECT_EQ(sound.records, 25'000);
  EXPECT_THAT(sound.faults, IsEmpty());
  EXPECT_EQ(connect()->check("MISSING.DAT").status, kFileNotFound);

  make_filled("BAD.DAT", 10);
  const std::string table = table_of("BAD.DAT");
  // A key that is not the record's, and a sequence set back behind the
  // records, which would hand a number out again.
  schema().execute("UPDATE " + table +
                   " SET key = '00000' WHERE key = '10003'; SELECT setval(pg_get_serial_sequence('" + table +
                   "', 'seq'), 4)");
  const FileReport bad = connect()->check("BAD.DAT");
  EXPECT_EQ(bad.status, kOk);
  EXPECT_THAT(bad.faults,
              ElementsAre(HasSubstr("key differs from the record's bytes 0-4"), "sequence: 4 is behind record 10"));
}

// The server's own end of this test's connections, ended by the server.
void end_connections_of(const test::TestSchema& schema, const std::string& application) {
  schema.execute("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '" + application +
                 "'");
}

// A file a posting emptied gives its pages back, and the numbers it issued
// are never issued again.
TEST_F(PostgresStoreTest, AnEmptiedFileGivesItsPagesBackAndGoesOnNumbering) {
  const test::TestDatabase own;
  ASSERT_EQ(make_postgres_store(own.location())->create("SALES.DAT", kDuplicates), kOk);
  RecordManager station(make_postgres_store(own.location()));
  Block sales(station, kDuplicates);
  ASSERT_EQ(sales.open("SALES.DAT"), kOk);
  const std::string table = "records_" + own.query("SELECT id FROM files WHERE name = 'SALES.DAT'");
  const auto pages = [&] { return std::stoll(own.query("SELECT pg_relation_size('" + table + "') / 8192")); };
  ASSERT_EQ(sales.call(kBeginTransaction), kOk);
  for (int n = 0; n < 3000; ++n) ASSERT_EQ(sales.insert(make_record(kDuplicates, "S" + std::to_string(n % 50))), kOk);
  ASSERT_EQ(sales.call(kEndTransaction), kOk);
  const std::string highest = own.query("SELECT max(seq) FROM " + table);
  ASSERT_GT(pages(), 10);

  ASSERT_EQ(sales.call(kBeginTransaction), kOk);
  for (Status status = sales.call(kGetFirst); status == kOk; status = sales.call(kGetNext)) {
    ASSERT_EQ(sales.call(kDelete), kOk);
  }
  EXPECT_EQ(station.give_back_free_pages(sales.position), kTransactionError);
  ASSERT_EQ(sales.call(kEndTransaction), kOk);
  EXPECT_EQ(station.give_back_free_pages(sales.position), kOk);
  EXPECT_EQ(pages(), 0);

  ASSERT_EQ(sales.insert(make_record(kDuplicates, "S9", "after")), kOk);
  EXPECT_EQ(own.query("SELECT min(seq) > " + highest + " FROM " + table), "t");
  EXPECT_THAT(scan(sales), ElementsAre(make_record(kDuplicates, "S9", "after")));
  ASSERT_EQ(sales.close(), kOk);
}

// The settings lines live in the schema beside the data files, each its
// text to the byte; a change is whole or not made at all.
TEST_F(PostgresStoreTest, SettingsAreKeptBesideTheDataFilesAndChangedWholeOrNotAtAll) {
  std::string line("\xff 0.0650 Y  N \x00\r\n", 18);
  const auto read = [](Store& from) {
    std::optional<std::string> text;
    EXPECT_EQ(from.read_setting("MQINVTAS.DAT", text), kOk);
    return text;
  };
  const auto kept = connect();
  ASSERT_TRUE(kept->keeps_settings());
  EXPECT_EQ(read(*kept), std::nullopt) << "no schema yet";
  ASSERT_EQ(kept->change_setting("MQINVTAS.DAT", [&] { return std::optional(line); }), kOk);
  EXPECT_EQ(read(*connect()), line) << "as another station reads it";
  int asked = 0;
  EXPECT_EQ(kept->change_setting("MQINVTAS.DAT",
                                 [&] {
                                   ++asked;
                                   return std::optional<std::string>();
                                 }),
            kOk);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(read(*kept), line) << "nothing to keep leaves it as it is";

  // A change that fails on the way leaves the line as it was, and no
  // transaction behind.
  EXPECT_THROW(kept->change_setting(
                   "MQINVTAS.DAT",
                   [&]() -> std::optional<std::string> { throw platform::Failure(platform::kDiskFull, "the change"); }),
               platform::Failure);
  EXPECT_EQ(read(*connect()), line);
  line = " 0.0700 N  N \r\n";
  ASSERT_EQ(kept->change_setting("MQINVTAS.DAT", [&] { return std::optional(line); }), kOk);
  EXPECT_EQ(read(*connect()), line) << "the next change is a transaction of its own";

  // Inside a transaction over the files the change is part of it.
  Block& items = make_open("ITEMS.DAT", kUnique);
  ASSERT_EQ(items.call(kBeginTransaction), kOk);
  ASSERT_EQ(manager.change_setting("MQINVTAS.DAT", [] { return std::optional<std::string>("undone\r\n"); }), kOk);
  std::optional<std::string> inside;
  ASSERT_EQ(manager.read_setting("MQINVTAS.DAT", inside), kOk);
  EXPECT_EQ(inside, "undone\r\n");
  EXPECT_EQ(read(*connect()), line) << "not seen outside before the commit";
  ASSERT_EQ(items.call(kAbortTransaction), kOk);
  EXPECT_EQ(read(*connect()), line);

  // A backup writes the settings as files beside the copies.
  const TempDir backup;
  ASSERT_EQ(manager.back_up(backup.path()), kOk);
  EXPECT_EQ(platform::DirectoryFiles(backup.path()).read("MQINVTAS.DAT").bytes, line);
  EXPECT_EQ(platform::DirectoryFiles(backup.path()).read("MQINVPCT.DAT").failure, platform::kFileNotFound);
}

// Another station that holds the files holds the settings too: a change
// waits while the watcher says so, then gives up naming the setting.
TEST_F(PostgresStoreTest, ASettingHeldPastTheWaitIsNotChanged) {
  Block& items = make_open("ITEMS.DAT", kUnique);
  const auto station = connect();
  ASSERT_EQ(station->change_setting("MQINVPCT.DAT", [] { return std::optional<std::string>("before\r\n"); }), kOk);
  ASSERT_EQ(items.call(kBeginTransaction), kOk);
  struct GiveUp final : LockWaits {
    bool keep_waiting(std::chrono::milliseconds waited) override { return waited < std::chrono::milliseconds(100); }
    void wait_over() override {}
  } give_up;
  station->watch_lock_waits(give_up);
  EXPECT_EQ(station->change_setting("MQINVPCT.DAT", [] { return std::optional<std::string>("after\r\n"); }),
            kFileLocked);
  EXPECT_EQ(station->last_failure().code(), platform::kAccessDenied);
  EXPECT_EQ(station->last_failure().detail(), "MQINVPCT.DAT: held by another station past the wait");
  ASSERT_EQ(items.call(kEndTransaction), kOk);
  std::optional<std::string> text;
  ASSERT_EQ(station->read_setting("MQINVPCT.DAT", text), kOk);
  EXPECT_EQ(text, "before\r\n");
}

TEST_F(PostgresStoreTest, ServerThatGoesAwayIsAFailureAndLeavesNoHalfTransaction) {
  make("ITEMS.DAT", kUnique);
  make("SALES.DAT", kDuplicates);
  // Connections of this station only, told apart by their name.
  ServerLocation station = schema().location();
  const std::string application = "station-" + station.schema;
  station.connection += " application_name=" + application;
  RecordManager on_station(make_postgres_store(station));
  Block items(on_station, kUnique), sales(on_station, kDuplicates);
  ASSERT_EQ(items.open("ITEMS.DAT"), kOk);
  ASSERT_EQ(sales.open("SALES.DAT"), kOk);
  ASSERT_EQ(items.insert(make_record(kUnique, "BEFORE")), kOk);

  ASSERT_EQ(items.call(kBeginTransaction), kOk);
  ASSERT_EQ(items.insert(make_record(kUnique, "INSIDE")), kOk);
  ASSERT_EQ(sales.insert(make_record(kDuplicates, "INSIDE")), kOk);
  end_connections_of(schema(), application);
  try {
    sales.insert(make_record(kDuplicates, "AFTER"));
    ADD_FAILURE() << "a write to a server that is gone returned";
  } catch (const platform::Failure& failure) {
    EXPECT_EQ(failure.code(), platform::kDeviceFault);
    EXPECT_THAT(failure.what(), HasSubstr("SALES.DAT: "));
  }
  // Every later call fails the same way, a read too, and no transaction is left.
  EXPECT_THROW(items.call(kGetFirst), platform::Failure);
  EXPECT_EQ(items.call(kEndTransaction), kTransactionError);

  RecordManager another(connect());
  Block items_now(another, kUnique), sales_now(another, kDuplicates);
  ASSERT_EQ(items_now.open("ITEMS.DAT"), kOk);
  ASSERT_EQ(sales_now.open("SALES.DAT"), kOk);
  EXPECT_THAT(scan_keys(items_now), ElementsAre("BEFOR"));
  EXPECT_THAT(scan_keys(sales_now), IsEmpty());
}

TEST_F(PostgresStoreTest, ServerThatCannotBeReachedIsAFailureWithItsReason) {
  ServerLocation nowhere{.connection = "host=/nonexistent-directory dbname=none", .schema = "inventory"};
  RecordManager unreachable(make_postgres_store(nowhere));
  Block file(unreachable, kUnique);
  try {
    file.open("ITEMS.DAT");
    ADD_FAILURE() << "an open without a server returned";
  } catch (const platform::Failure& failure) {
    EXPECT_EQ(failure.code(), platform::kDeviceFault);
    EXPECT_THAT(failure.what(), HasSubstr("/nonexistent-directory"));
  }
}

}  // namespace
}  // namespace inv::recman::testing
