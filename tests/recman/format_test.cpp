// Making data files, reading their definitions, and the full check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "platform/failure.h"
#include "recman/check.h"
#include "recman/recman_fixture.h"

namespace inv::recman::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

bool same(const FileDefinition& a, const FileDefinition& b) {
  return a.record_length == b.record_length && a.key_offset == b.key_offset && a.key_length == b.key_length &&
         a.duplicates == b.duplicates && a.text_offset == b.text_offset && a.text_length == b.text_length;
}

TEST_F(SqliteFileTest, CreatedFileIsEmptyWithItsDefinition) {
  const FileDefinition definitions[] = {
      {174, 0, 12, false}, {89, 0, 12, true},          {139, 0, 5, false},          kInnerKey,
      {1, 0, 1, true},     {65535, 65280, 255, false}, {174, 0, 12, false, 12, 25}, {20, 3, 4, true, 0, 20}};
  int n = 0;
  for (const auto& definition : definitions) {
    const std::string name = "MADE" + std::to_string(n++) + ".DAT";
    SCOPED_TRACE(name);
    ASSERT_EQ(create_data_file(dir.file(name), definition), kOk);
    FileDefinition read{};
    ASSERT_EQ(read_definition(dir.file(name), read), kOk);
    EXPECT_TRUE(same(read, definition));
    Block& file = block(definition);
    ASSERT_EQ(file.open(name), kOk);
    EXPECT_EQ(file.length, definition.record_length);
    EXPECT_EQ(file.call(kGetFirst), kEndOfFile);
    ASSERT_EQ(file.close(), kOk);
    const FileReport report = check_data_file(dir.file(name));
    EXPECT_EQ(report.status, kOk);
    EXPECT_THAT(report.faults, IsEmpty());
  }
  // Nothing is left beside the files.
  EXPECT_EQ(dir.names().size(), std::size(definitions));
}

TEST_F(SqliteFileTest, CreateNeverOverwrites) {
  Block& file = make_open("KEEP.DAT", kUnique);
  ASSERT_EQ(file.insert(make_record(kUnique, "A")), kOk);
  ASSERT_EQ(file.close(), kOk);
  write_bytes(dir.file("TEXT.DAT"), "some text");
  const Snapshot kept = snapshot(dir.file("KEEP.DAT"));
  const Snapshot text = snapshot(dir.file("TEXT.DAT"));
  const auto names = dir.names();
  EXPECT_EQ(create_data_file(dir.file("KEEP.DAT"), kUnique), kFileExists);
  EXPECT_EQ(create_data_file(dir.file("KEEP.DAT"), kDuplicates), kFileExists);
  EXPECT_EQ(create_data_file(dir.file("TEXT.DAT"), kUnique), kFileExists);
  EXPECT_TRUE(snapshot(dir.file("KEEP.DAT")) == kept);
  EXPECT_TRUE(snapshot(dir.file("TEXT.DAT")) == text);
  EXPECT_EQ(dir.names(), names);
}

TEST_F(SqliteFileTest, CreateRefusesWhatCannotBeMade) {
  const struct {
    const char* name;
    std::string path;
    FileDefinition definition;
    Status status;
  } cases[] = {
      {"directory missing", dir.file("NOWHERE/X.DAT"), kUnique, kFileNotFound},
      {"no record", dir.file("X.DAT"), {0, 0, 1, false}, kInvalidOperation},
      {"no key", dir.file("X.DAT"), {20, 0, 0, false}, kInvalidOperation},
      {"key beyond the record", dir.file("X.DAT"), {20, 16, 5, false}, kInvalidOperation},
      {"key before the record", dir.file("X.DAT"), {20, -1, 5, false}, kInvalidOperation},
      {"record longer than a data length", dir.file("X.DAT"), {65536, 0, 5, false}, kInvalidOperation},
      {"key too long", dir.file("X.DAT"), {300, 0, 256, false}, kInvalidOperation},
      {"text beyond the record", dir.file("X.DAT"), {20, 0, 5, false, 15, 6}, kInvalidOperation},
      {"text before the record", dir.file("X.DAT"), {20, 0, 5, false, -1, 5}, kInvalidOperation},
      {"text place without text", dir.file("X.DAT"), {20, 0, 5, false, 3, 0}, kInvalidOperation},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(create_data_file(c.path, c.definition), c.status);
  }
  EXPECT_THAT(dir.names(), IsEmpty());
}

TEST_F(SqliteFileTest, CreateThatFailsLeavesNothingBehind) {
  const struct {
    const char* name;
    mode_t directory_mode;
    bool unprivileged;
    rlim_t largest_file;
    platform::FailureCode code;
  } cases[] = {
      {"directory may not be written", 0555, true, RLIM_INFINITY, platform::kAccessDenied},
      {"disk full", 0755, false, 2048, platform::kDiskFull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::chmod(dir.path().c_str(), c.directory_mode), 0);
    const int code = run_in_child([&] {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{c.largest_file, c.largest_file};
      if ((c.unprivileged && !drop_privileges()) || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
      try {
        create_data_file(dir.file("NEW.DAT"), kUnique);
      } catch (const platform::Failure& failure) {
        return platform::number(failure.code());
      }
      return 0;
    });
    ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
    EXPECT_EQ(code, c.code);
    EXPECT_THAT(dir.names(), IsEmpty());
  }
}

TEST_F(SqliteFileTest, ReadDefinitionOfFilesNotOurs) {
  write_bytes(dir.file("TEXT.DAT"), std::string(5000, 'x'));
  run_sql(dir.file("OTHER.DAT"), "CREATE TABLE definition(x)");
  const struct {
    const char* name;
    Status status;
  } cases[] = {{"MISSING.DAT", kFileNotFound}, {"TEXT.DAT", kNotADataFile}, {"OTHER.DAT", kNotADataFile}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileDefinition definition{};
    EXPECT_EQ(read_definition(dir.file(c.name), definition), c.status);
    EXPECT_EQ(check_data_file(dir.file(c.name)).status, c.status);
  }
}

TEST_F(SqliteFileTest, CheckCountsRecordsAndFindsWhatIsWrong) {
  const auto fill = [&](const std::string& name) {
    Block& file = make_open(name, kInnerKey);
    ASSERT_EQ(file.call(kBeginTransaction), kOk);
    for (int n = 0; n < 300; ++n) {
      ASSERT_EQ(file.insert(make_record(kInnerKey, std::to_string(1000 + n), "MARK" + std::to_string(n))), kOk);
    }
    ASSERT_EQ(file.call(kEndTransaction), kOk);
    ASSERT_EQ(file.close(), kOk);
  };
  fill("GOOD.DAT");
  const FileReport good = check_data_file(dir.file("GOOD.DAT"));
  EXPECT_EQ(good.status, kOk);
  EXPECT_EQ(good.records, 300);
  EXPECT_TRUE(same(good.definition, kInnerKey));
  EXPECT_THAT(good.faults, IsEmpty());

  const struct {
    const char* name;
    std::function<void(const std::string&)> damage;
    const char* fault;
  } cases[] = {
      {"key apart from the record's bytes",
       [](const std::string& path) { run_sql(path, "UPDATE records SET key = CAST('9999' AS BLOB) WHERE seq = 7"); },
       "record 7: key differs from the record's bytes 3-6"},
      {"record of another length",
       [](const std::string& path) { run_sql(path, "UPDATE records SET data = zeroblob(21) WHERE seq = 9"); },
       "record 9: 21 bytes where records have 20"},
      {"key of another length",
       [](const std::string& path) { run_sql(path, "UPDATE records SET key = zeroblob(3) WHERE seq = 11"); },
       "record 11: key of 3 bytes where keys have 4"},
      {"sequence behind the records",
       [](const std::string& path) { run_sql(path, "UPDATE sqlite_sequence SET seq = 5"); },
       "sequence: 5 is behind record 300"},
      {"page overwritten",
       [](const std::string& path) {
         std::string bytes = read_bytes(path);
         const std::size_t page = bytes.find("MARK150") / 4096 * 4096;
         ASSERT_GT(page, 0u);
         bytes.replace(page, 16, 16, '\xEE');
         write_bytes(path, bytes);
       },
       "store: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "BAD" + std::to_string(&c - cases) + ".DAT";
    fill(name);
    c.damage(dir.file(name));
    const FileReport report = check_data_file(dir.file(name));
    EXPECT_EQ(report.status, kOk);
    EXPECT_THAT(report.faults, Contains(HasSubstr(c.fault)));
  }
}

}  // namespace
}  // namespace inv::recman::testing
