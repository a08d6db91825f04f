// Opening data files: the name in the key buffer, files that are missing or
// not ours (and are left untouched), and files damaged after they were made.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "recman/check.h"
#include "recman/recman_fixture.h"

namespace inv::recman::testing {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A data file of ours with `count` records.
void make_filled(const std::string& path, int count, const FileDefinition& definition = kUnique) {
  ASSERT_EQ(create_data_file(path, definition), kOk);
  platform::DirectoryFiles files(path.substr(0, path.rfind('/')));
  RecordManager manager(files);
  Block file(manager, definition);
  ASSERT_EQ(file.open(path.substr(path.rfind('/') + 1)), kOk);
  ASSERT_EQ(file.call(kBeginTransaction), kOk);
  for (int n = 0; n < count; ++n) {
    ASSERT_EQ(file.insert(make_record(definition, "K" + std::to_string(1000 + n), "MARK" + std::to_string(n))), kOk);
  }
  ASSERT_EQ(file.call(kEndTransaction), kOk);
}

struct StrangeFile {
  const char* name;
  std::function<void(const std::string& path)> make;
  Status status;
};

const StrangeFile kStrangeFiles[] = {
    {"Missing", [](const std::string&) {}, kFileNotFound},
    {"Empty", [](const std::string& path) { write_bytes(path, ""); }, kNotADataFile},
    {"Text",
     [](const std::string& path) {
       std::string text;
       while (text.size() < 9000) text += "Not a data file, only text that looks like one.\r\n";
       write_bytes(path, text);
     },
     kNotADataFile},
    {"HeaderOnly",
     [](const std::string& path) {
       make_filled(path, 0);
       write_bytes(path, read_bytes(path).substr(0, 100));
     },
     kNotADataFile},
    {"Truncated",
     [](const std::string& path) {
       make_filled(path, 300);
       const std::string bytes = read_bytes(path);
       ASSERT_GT(bytes.size(), 5u * 4096);
       write_bytes(path, bytes.substr(0, 3 * 4096));
     },
     kNotADataFile},
    {"OtherDatabase", [](const std::string& path) { run_sql(path, "CREATE TABLE t(x); INSERT INTO t VALUES(1);"); },
     kNotADataFile},
    {"OurTablesWithoutOurHeader",
     [](const std::string& path) {
       make_filled(path, 3);
       run_sql(path, "PRAGMA application_id=0");
     },
     kNotADataFile},
    {"DefinitionKeyEmpty",
     [](const std::string& path) {
       make_filled(path, 3);
       run_sql(path, "UPDATE definition SET key_length=0");
     },
     kNotADataFile},
    {"DefinitionKeyBeyondRecord",
     [](const std::string& path) {
       make_filled(path, 3);
       run_sql(path, "UPDATE definition SET key_offset=16");
     },
     kNotADataFile},
    {"DefinitionTwice",
     [](const std::string& path) {
       make_filled(path, 3);
       run_sql(path, "INSERT INTO definition SELECT * FROM definition");
     },
     kNotADataFile},
    {"DefinitionMissing",
     [](const std::string& path) {
       make_filled(path, 3);
       run_sql(path, "DELETE FROM definition");
     },
     kNotADataFile},
    {"DefinitionOfAFutureFormat",
     [](const std::string& path) {
       make_filled(path, 3);
       run_sql(path, "UPDATE definition SET format_version=2");
     },
     kNotADataFile},
    {"DuplicatesNeitherYesNorNo",
     [](const std::string& path) {
       make_filled(path, 3);
       run_sql(path, "UPDATE definition SET duplicates=2");
     },
     kNotADataFile},
    {"DuplicatesClaimedOverUniqueIndex",
     [](const std::string& path) {
       make_filled(path, 3);
       run_sql(path, "UPDATE definition SET duplicates=1");
     },
     kNotADataFile},
    {"IndexDropped",
     [](const std::string& path) {
       make_filled(path, 3);
       run_sql(path, "DROP INDEX records_key");
     },
     kNotADataFile},
    {"TriggerAdded",
     [](const std::string& path) {
       make_filled(path, 3);
       run_sql(path, "CREATE TRIGGER t AFTER INSERT ON records BEGIN DELETE FROM records; END");
     },
     kNotADataFile},
    {"WriteAheadLogging",
     [](const std::string& path) {
       make_filled(path, 3);
       run_sql(path, "PRAGMA journal_mode=WAL");
     },
     kNotADataFile},
    {"Directory", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); }, kNotADataFile},
};

void PrintTo(const StrangeFile& file, std::ostream* out) { *out << file.name; }

class SqliteStrangeFileTest : public SqliteFileTest,
                              public ::testing::WithParamInterface<std::tuple<StrangeFile, bool>> {};

TEST_P(SqliteStrangeFileTest, IsRefusedAndLeftUntouched) {
  const auto& [strange, another_open_first] = GetParam();
  Block& good = block(kUnique);
  make("GOOD.DAT", kUnique);
  if (another_open_first) {
    ASSERT_EQ(good.open("GOOD.DAT"), kOk);
  }
  const std::string path = dir.file("STRANGE.DAT");
  strange.make(path);
  if (::testing::Test::HasFatalFailure()) return;
  const Snapshot before = snapshot(path);
  const auto names = dir.names();

  Block& file = block(kUnique);
  EXPECT_EQ(file.open("STRANGE.DAT"), strange.status);
  EXPECT_THAT(manager.last_failure().detail(), StartsWith(path + ": ")) << "the refusal names the file";
  EXPECT_EQ(file.call(kGetFirst), kFileNotOpen);
  EXPECT_TRUE(snapshot(path) == before);
  EXPECT_EQ(dir.names(), names);  // no journal or log made beside it

  // The manager goes on working, whether the refused file was its first.
  if (!another_open_first) {
    ASSERT_EQ(good.open("GOOD.DAT"), kOk);
  }
  ASSERT_EQ(good.insert(make_record(kUnique, "A")), kOk);
  EXPECT_THAT(scan_keys(good), ElementsAre("A    "));
  EXPECT_TRUE(snapshot(path) == before);
}

INSTANTIATE_TEST_SUITE_P(Files, SqliteStrangeFileTest,
                         ::testing::Combine(::testing::ValuesIn(kStrangeFiles), ::testing::Bool()),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) +
                                  (std::get<1>(test.param) ? "_AfterAnother" : "_First");
                         });

TEST_F(RecmanTest, FileNameEndsAtBlankNulOrBufferEnd) {
  make("NAMED.DAT", kUnique);
  const struct {
    const char* name;
    std::string key;
    Status status;
  } cases[] = {
      {"whole buffer", "NAMED.DAT", kOk},
      {"blank-filled", "NAMED.DAT   ", kOk},
      {"NUL-ended", std::string("NAMED.DAT\0junk", 14), kOk},
      {"blank inside", "NAMED.DAT X", kOk},
      {"another name", "NAMED.DATX", kFileNotFound},
      {"empty", "", kFileNotFound},
      {"blanks", "    ", kFileNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Block& file = block(kUnique);
    std::vector<std::uint8_t> key(c.key.begin(), c.key.end());
    EXPECT_EQ(manager.call(kOpen, file.position, file.data, file.length, key, 0), c.status);
    EXPECT_EQ(file.length, c.status == kOk ? 20 : 0);
    if (c.status == kOk) {
      EXPECT_EQ(file.close(), kOk);
    }
  }
  if (!store.on_database()) {
    EXPECT_EQ(dir.names(), std::vector<std::string>{"NAMED.DAT"});
  }
}

// The offset of the first page holding `text`, overwritten with nonsense.
void damage_page_holding(const std::string& path, const std::string& text) {
  std::string bytes = read_bytes(path);
  const auto at = bytes.find(text);
  ASSERT_NE(at, std::string::npos);
  const std::size_t page = at / 4096 * 4096;
  ASSERT_GT(page, 0u);
  for (std::size_t i = 0; i < 16; ++i) bytes[page + i] = static_cast<char>(0xEE);
  write_bytes(path, bytes);
}

TEST_F(SqliteFileTest, DamagedRecordsAreReadErrorsNotRecords) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> damage;
    const char* reason;  // the end of the failure's detail, after the file
  } cases[] = {
      {"page overwritten", [](const std::string& path) { damage_page_holding(path, "MARK150"); },
       ": database disk image is malformed"},
      {"record of another length",
       [](const std::string& path) {
         run_sql(path, "UPDATE records SET data = x'00' WHERE key = CAST('K1150' AS BLOB)");
       },
       ": a damaged record"},
      {"key of another length",
       [](const std::string& path) {
         run_sql(path,
                 "DROP INDEX records_key; UPDATE records SET key = CAST('K1150x' AS BLOB) WHERE key = "
                 "CAST('K1150' AS BLOB); CREATE UNIQUE INDEX records_key ON records(key)");
       },
       ": a damaged record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("DAMAGED") + std::to_string(&c - cases) + ".DAT";
    make_filled(dir.file(name), 300);
    c.damage(dir.file(name));
    Block& file = block(kUnique);
    ASSERT_EQ(file.open(name), kOk);

    Status status = file.call(kGetFirst);
    int read = 0;
    for (; status == kOk; status = file.call(kGetNext)) ++read;
    EXPECT_EQ(status, kIoError) << "after " << read << " records";
    EXPECT_LT(read, 300);
    EXPECT_EQ(manager.last_failure().code(), platform::kIoError);
    EXPECT_THAT(manager.last_failure().detail(), AllOf(HasSubstr(name), EndsWith(c.reason)));
    EXPECT_EQ(file.get(kGetGreaterOrEqual, "K1150"), kIoError);
    EXPECT_EQ(file.close(), kOk);

    const FileReport report = check_data_file(dir.file(name));
    EXPECT_FALSE(report.faults.empty());
  }
}

}  // namespace
}  // namespace inv::recman::testing
