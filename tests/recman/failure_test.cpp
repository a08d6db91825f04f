// Writes that fail for a reason of the disk raise the failure with its code
// and leave the file sound: a full disk, a file or directory that may not be
// written.
#include "platform/failure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "recman/check.h"
#include "recman/recman_fixture.h"

namespace inv::recman::testing {
namespace {

using ::testing::IsEmpty;

constexpr FileDefinition kBig{2000, 0, 12, false};
// The same with a text index, which every write keeps with its record.
constexpr FileDefinition kBigIndexed{2000, 0, 12, false, 12, 100};
constexpr int kRecordsBefore = 5;

class WriteFailureTest : public SqliteFileTest {
 protected:
  void SetUp() override { make_items(kBig); }
  void make_items(const FileDefinition& definition) {
    make("ITEMS.DAT", definition);
    RecordManager setup(files);
    Block items(setup, kBig);
    ASSERT_EQ(items.open("ITEMS.DAT"), kOk);
    for (int n = 0; n < kRecordsBefore; ++n) {
      ASSERT_EQ(items.insert(make_record(kBig, "OLD" + std::to_string(n), "old")), kOk);
    }
  }
  std::size_t records_now() {
    RecordManager reader(files);
    Block items(reader, kBig);
    EXPECT_EQ(items.open("ITEMS.DAT"), kOk);
    return scan(items).size();
  }
};

struct DiskFullCase {
  const char* name;
  bool in_transaction;
  bool indexed;
};

class SqliteDiskFullTest : public WriteFailureTest, public ::testing::WithParamInterface<DiskFullCase> {
 protected:
  void SetUp() override { make_items(GetParam().indexed ? kBigIndexed : kBig); }
};

TEST_P(SqliteDiskFullTest, RaisesDiskFullAndKeepsWhatWasWritten) {
  const bool in_transaction = GetParam().in_transaction;
  struct stat status {};
  ASSERT_EQ(::stat(dir.file("ITEMS.DAT").c_str(), &status), 0);
  Signal report;

  // The child may make no file larger than a little beyond the data file,
  // as if the disk were that full.
  const int code = run_in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    RecordManager writer(files);
    Block items(writer, kBig);
    if (items.open("ITEMS.DAT") != kOk) return 1;
    const rlim_t limit = static_cast<rlim_t>(status.st_size) + 64 * 1024;
    const rlimit file_size{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &file_size) != 0) return 2;
    int inserted = 0;
    try {
      if (in_transaction) items.call(kBeginTransaction);
      for (; inserted < 3000; ++inserted) {
        const std::string text = "new " + std::string(100, static_cast<char>('A' + inserted % 26));
        if (items.insert(make_record(kBig, "NEW" + std::to_string(inserted), text)) != kOk) return 3;
      }
      if (in_transaction) items.call(kEndTransaction);
    } catch (const platform::Failure& failure) {
      report.send(inserted);
      return platform::number(failure.code());
    }
    return 0;
  });
  std::int64_t inserted = -1;
  ASSERT_TRUE(report.wait(&inserted));
  ASSERT_EQ(code, platform::kDiskFull);
  EXPECT_GT(inserted, 0);

  // Autocommitted records stay; a transaction that could not finish is
  // wholly undone. Either way the file is sound and takes new records.
  EXPECT_EQ(records_now(), static_cast<std::size_t>(kRecordsBefore + (in_transaction ? 0 : inserted)));
  EXPECT_THAT(check_data_file(dir.file("ITEMS.DAT")).faults, IsEmpty());
  Block& items = block(kBig);
  ASSERT_EQ(items.open("ITEMS.DAT"), kOk);
  EXPECT_EQ(items.insert(make_record(kBig, "AFTER")), kOk);
}

INSTANTIATE_TEST_SUITE_P(Writes, SqliteDiskFullTest,
                         ::testing::Values(DiskFullCase{"Autocommitted", false, false},
                                           DiskFullCase{"InTransaction", true, false},
                                           DiskFullCase{"AutocommittedWithTextIndex", false, true},
                                           DiskFullCase{"InTransactionWithTextIndex", true, true}),
                         [](const auto& test) { return test.param.name; });

struct ReadOnlyCase {
  const char* name;
  mode_t file_mode;
  mode_t directory_mode;
};

void PrintTo(const ReadOnlyCase& c, std::ostream* out) { *out << c.name; }

class SqliteReadOnlyTest : public WriteFailureTest, public ::testing::WithParamInterface<ReadOnlyCase> {
 protected:
  void TearDown() override { ::chmod(dir.path().c_str(), 0700); }
};

TEST_P(SqliteReadOnlyTest, ReadsWorkAndWritesRaiseAccessDenied) {
  const std::string path = dir.file("ITEMS.DAT");
  // With no journal beside the file, a write must make one.
  ::unlink((path + "-journal").c_str());
  ASSERT_EQ(::chmod(path.c_str(), GetParam().file_mode), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), GetParam().directory_mode), 0);
  const Snapshot before = snapshot(path);

  const int code = run_in_child([&] {
    if (!drop_privileges()) return 1;
    RecordManager writer(files);
    Block items(writer, kBig);
    if (items.open("ITEMS.DAT") != kOk) return 2;
    if (items.call(kGetFirst) != kOk) return 3;
    const std::string changed = items.record().replace(100, 3, "chg");
    for (int operation : {kUpdate, kInsert, kDelete}) {
      try {
        if (operation == kInsert) {
          items.insert(make_record(kBig, "NEW"));
        } else if (operation == kUpdate) {
          items.update(changed);
        } else {
          items.call(kDelete);
        }
        return 10 + operation;  // the write did not fail
      } catch (const platform::Failure& failure) {
        if (failure.code() != platform::kAccessDenied) return 20 + operation;
      }
    }
    // Reading still works after the refused writes.
    return items.get(kGetEqual, "OLD3") == kOk ? 0 : 4;
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(snapshot(path) == before);
}

INSTANTIATE_TEST_SUITE_P(Files, SqliteReadOnlyTest,
                         ::testing::Values(ReadOnlyCase{"ReadOnlyFile", 0444, 0755},
                                           ReadOnlyCase{"ReadOnlyDirectory", 0666, 0555}),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace inv::recman::testing
