// Copies of the open data files, as a backup takes them: every open file as
// committed, under its own name, checked sound; and one moment of a second
// process that changes two files together many times over.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "recman/check.h"
#include "recman/recman_fixture.h"

namespace inv::recman::testing {
namespace {

using ::testing::ElementsAre;

// The records of a copy, read through a record manager of its own.
std::vector<std::string> records_of(const std::string& directory, const std::string& name,
                                    const FileDefinition& definition) {
  platform::DirectoryFiles files(directory);
  RecordManager reader(files);
  Block block(reader, definition);
  if (block.open(name) != kOk) return {"<cannot open " + name + ">"};
  return scan(block);
}

TEST_F(RecmanTest, BackUpCopiesEveryOpenFileAsCommitted) {
  Block& items = make_open("ITEMS.DAT", kUnique);
  Block& sales = make_open("SALES.DAT", kDuplicates);
  Block& closed = make_open("CLOSED.DAT", kUnique);
  ASSERT_EQ(items.insert(make_record(kUnique, "I1", "kept")), kOk);
  ASSERT_EQ(sales.insert(make_record(kDuplicates, "S1", "one")), kOk);
  ASSERT_EQ(sales.insert(make_record(kDuplicates, "S1", "two")), kOk);
  ASSERT_EQ(closed.close(), kOk);

  // A transaction that has changed a record but not committed it.
  ASSERT_EQ(items.call(kBeginTransaction), kOk);
  ASSERT_EQ(items.get(kGetEqual, "I1"), kOk);
  ASSERT_EQ(items.update(make_record(kUnique, "I1", "uncommitted")), kOk);
  const std::string copy = dir.file("copy");
  std::filesystem::create_directory(copy);
  EXPECT_EQ(manager.back_up(copy), kOk);
  ASSERT_EQ(items.call(kEndTransaction), kOk);

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(copy)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ElementsAre("ITEMS.DAT", "SALES.DAT"));
  EXPECT_THAT(records_of(copy, "ITEMS.DAT", kUnique), ElementsAre(make_record(kUnique, "I1", "kept")));
  EXPECT_THAT(records_of(copy, "SALES.DAT", kDuplicates),
              ElementsAre(make_record(kDuplicates, "S1", "one"), make_record(kDuplicates, "S1", "two")));
  for (const std::string& name : names) {
    const FileReport report = check_data_file(copy + "/" + name);
    EXPECT_EQ(report.status, kOk) << name;
    EXPECT_TRUE(report.faults.empty()) << name;
  }

  // A copy never replaces a file, and needs its directory.
  const std::string items_copy = read_bytes(copy + "/ITEMS.DAT");
  EXPECT_EQ(manager.back_up(copy), kFileExists);
  EXPECT_EQ(read_bytes(copy + "/ITEMS.DAT"), items_copy);
  EXPECT_EQ(manager.back_up(dir.file("missing")), kFileNotFound);
}

// A second process commits a record into each of two files together, over
// and over; every copy taken meanwhile holds the same keys in both.
TEST_F(RecmanTest, BackUpTakesOneMomentOfFilesAnotherProcessChangesTogether) {
  make("LEFT.DAT", kUnique);
  make("RIGHT.DAT", kUnique);
  Block& left = block(kUnique);
  Block& right = block(kUnique);
  ASSERT_EQ(left.open("LEFT.DAT"), kOk);
  ASSERT_EQ(right.open("RIGHT.DAT"), kOk);
  constexpr int kCommits = 400;
  Signal started;
  const pid_t writer = start_child([&] {
    RecordManager other(connect());
    Block a(other, kUnique), b(other, kUnique);
    if (a.open("LEFT.DAT") != kOk || b.open("RIGHT.DAT") != kOk) return 1;
    started.send();
    for (int n = 0; n < kCommits; ++n) {
      char key[8];
      std::snprintf(key, sizeof key, "%05d", n);
      if (a.call(kBeginTransaction) != kOk) return 2;
      if (a.insert(make_record(kUnique, key, "L")) != kOk || b.insert(make_record(kUnique, key, "R")) != kOk) return 3;
      if (a.call(kEndTransaction) != kOk) return 4;
    }
    return 0;
  });
  ASSERT_TRUE(started.wait());
  int copies = 0;
  std::set<std::size_t> sizes;
  for (; copies < 20; ++copies) {
    const std::string copy = dir.file("copy" + std::to_string(copies));
    std::filesystem::create_directory(copy);
    ASSERT_EQ(manager.back_up(copy), kOk);
    std::vector<std::string> left_keys, right_keys;
    for (const auto& record : records_of(copy, "LEFT.DAT", kUnique)) left_keys.push_back(key_of(kUnique, record));
    for (const auto& record : records_of(copy, "RIGHT.DAT", kUnique)) right_keys.push_back(key_of(kUnique, record));
    EXPECT_EQ(left_keys, right_keys) << "copy " << copies;
    sizes.insert(left_keys.size());
  }
  EXPECT_EQ(wait_child(writer), 0);
  EXPECT_GE(sizes.size(), 2u) << "every copy was taken at the same moment of the writer";
}

}  // namespace
}  // namespace inv::recman::testing
