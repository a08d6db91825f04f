// Files named by path: what stands at a path, new files that appear whole
// or not at all, and moves that never replace a file.
#include "platform/file_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "platform/failure.h"
#include "platform/temporary_directory.h"

namespace inv {
namespace {

namespace fs = std::filesystem;

// Names given to the helpers are relative to the test's own temporary directory, so the tests can
// use the same names without meeting each other's files.
class FileOpsTest : public TemporaryDirectoryTest {
 protected:
  std::string file(const std::string& name) const { return dir_ + "/" + name; }
  // A file that cannot be opened reads as an empty string, so a missing file and an empty one look
  // alike here; tests that care use fs::exists or path_status.
  std::string read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void write(const std::string& name, const std::string& bytes) const {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the caller goes on.
    std::ofstream(file(name), std::ios::binary) << bytes;
  }
  // Counts files and directories directly in the temporary directory, not below them. The tests
  // use it to find temporary files left behind under names they do not know.
  std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})); }
};

TEST_F(FileOpsTest, ANewFileReplacesTheOldOneOnlyWhenCommitted) {
  write("out.pdf", "old");
  const std::string big(200000, 'x');  // more than one block
  {
    // Leaving this block without a commit must delete the temporary file and leave the target
    // alone.
    platform::NewFile abandoned(file("out.pdf"));
    abandoned.write(big);
    EXPECT_EQ(entries(), 2u) << "the temporary file stands beside the target";
  }
  EXPECT_EQ(read("out.pdf"), "old");
  EXPECT_EQ(entries(), 1u) << "the abandoned file is gone";

  platform::NewFile written(file("out.pdf"));
  written.write(big);
  written.write("end");
  // Even after all the writes the target still holds the old bytes; only commit puts the new ones
  // under its name.
  EXPECT_EQ(read("out.pdf"), "old");
  written.commit();
  EXPECT_EQ(read("out.pdf"), big + "end");
  EXPECT_EQ(entries(), 1u);
  // The constructor itself throws, so a caller learns of a missing directory before it has written
  // anything.
  EXPECT_THROW(platform::NewFile(file("missing/out.pdf")), platform::Failure);
}

TEST_F(FileOpsTest, AClosedNewFileCanBeReadUntilItGoes) {
  std::string temporary;
  {
    platform::NewFile scratch(file("print.pdf"));
    scratch.write("%PDF");
    // Closing makes the bytes readable through another stream, but the object still owns the file:
    // it is deleted when scratch goes out of scope. As there was no commit, print.pdf never
    // appears.
    scratch.close();
    temporary = scratch.temporary_path();
    std::ifstream in(temporary, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "%PDF");
  }
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_FALSE(fs::exists(file("print.pdf")));
}

TEST_F(FileOpsTest, AMoveNeverReplacesAFile) {
  write("PRINTER.TXT", "reports");
  platform::make_directory(file("printed"));
  platform::make_directory(file("printed"));  // there already: nothing to do
  write("printed/taken.TXT", "earlier reports");
  // A taken name is an ordinary answer, false, and not an exception; both files keep their
  // contents.
  EXPECT_FALSE(platform::move_file(file("PRINTER.TXT"), file("printed/taken.TXT")));
  EXPECT_EQ(read("printed/taken.TXT"), "earlier reports");
  EXPECT_EQ(read("PRINTER.TXT"), "reports");
  EXPECT_TRUE(platform::move_file(file("PRINTER.TXT"), file("printed/free.TXT")));
  EXPECT_EQ(read("printed/free.TXT"), "reports");
  EXPECT_FALSE(fs::exists(file("PRINTER.TXT")));
  EXPECT_EQ(platform::file_size(file("printed/free.TXT")), 7u);
  // A missing file has no size at all, which keeps it apart from an empty file of size 0.
  EXPECT_EQ(platform::file_size(file("PRINTER.TXT")), std::nullopt);
  write("plain", "");
  // A directory already there is accepted, but a plain file under that name is a failure, since
  // the caller could put nothing in it.
  EXPECT_THROW(platform::make_directory(file("plain")), platform::Failure);
}

TEST_F(FileOpsTest, WhatStandsAtAPath) {
  using Kind = platform::PathStatus::Kind;
  write("five", "12345");
  // A hard link gives the same file a second name, so both paths must report the same device and
  // inode. The two together identify a file; an inode number alone is unique only within one
  // device.
  ASSERT_EQ(::link(file("five").c_str(), file("linked").c_str()), 0);
  const platform::PathStatus five = platform::path_status(file("five"));
  EXPECT_EQ(five.kind, Kind::kRegular);
  EXPECT_EQ(five.size, 5u);
  const platform::PathStatus linked = platform::path_status(file("linked"));
  EXPECT_TRUE(linked.device == five.device && linked.inode == five.inode) << "one file under two names";
  EXPECT_NE(platform::path_status(dir_).inode, five.inode);
  EXPECT_EQ(platform::path_status(dir_).kind, Kind::kOther);
  EXPECT_EQ(platform::path_status(file("missing")).kind, Kind::kMissing);
  // The system reports this case with another error than a plain missing name, ENOTDIR and not
  // ENOENT; both must count as missing.
  EXPECT_EQ(platform::path_status(file("five/below")).kind, Kind::kMissing) << "a file on the way";
  EXPECT_TRUE(platform::path_status(dir_).exists());
  EXPECT_FALSE(platform::path_status(file("missing")).exists());
}

// The name is taken while the file is built beside it; the finished file
// takes the permissions of any new file, not the temporary file's own.
TEST_F(FileOpsTest, AWholeFileTakesItsNameOnlyWhenBuilt) {
  // The umask belongs to the whole process. It is fixed here so that the expected mode does not
  // depend on who runs the test, and put back right after the call.
  const mode_t umask_before = ::umask(022);
  std::string built_at;
  const platform::Created created = platform::create_whole_file(
      file("NEW.DAT"),
      [&](const std::string& building) {
        built_at = building;
        // The builder runs while an empty file already holds the final name, which keeps others
        // from taking it in the meantime.
        EXPECT_EQ(platform::path_status(file("NEW.DAT")).size, 0u) << "the name is taken, empty";
        std::ofstream(building, std::ios::binary) << "whole";
        std::ofstream(building + "-journal", std::ios::binary) << "";
      },
      {"-journal"});
  ::umask(umask_before);
  EXPECT_EQ(created, platform::Created::kCreated);
  EXPECT_EQ(read("NEW.DAT"), "whole");
  EXPECT_NE(built_at, file("NEW.DAT"));
  EXPECT_EQ(entries(), 1u) << "neither the temporary file nor what was left beside it stays";
  struct stat status {};
  ASSERT_EQ(::stat(file("NEW.DAT").c_str(), &status), 0);
  // A new file asks for 0666, and the umask 022 takes away the write bits of group and others,
  // leaving 0644. The mask 0777 drops the file type bits from st_mode.
  EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST_F(FileOpsTest, AWholeFileIsNotMadeOverAFileOrOutsideADirectory) {
  write("TAKEN.DAT", "kept");
  int builds = 0;
  // The count shows that the builder is not called at all when the name is refused, so no work is
  // done for nothing.
  const auto build = [&](const std::string&) { ++builds; };
  EXPECT_EQ(platform::create_whole_file(file("TAKEN.DAT"), build), platform::Created::kExists);
  EXPECT_EQ(platform::create_whole_file(file("missing/NEW.DAT"), build), platform::Created::kNoDirectory);
  EXPECT_EQ(builds, 0);
  EXPECT_EQ(read("TAKEN.DAT"), "kept");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FileOpsTest, AWholeFileThatCannotBeBuiltLeavesNothing) {
  // The builder fails after it has written both its file and the one beside it. The exception must
  // reach the caller with its own type, and the reserved name, the half-built file and the
  // "-journal" file must all be gone, hence zero entries.
  const auto build = [](const std::string& building) {
    std::ofstream(building, std::ios::binary) << "half";
    std::ofstream(building + "-journal", std::ios::binary) << "pages";
    throw std::runtime_error("the disk is full");
  };
  EXPECT_THROW(platform::create_whole_file(file("NEW.DAT"), build, {"-journal"}), std::runtime_error);
  EXPECT_EQ(entries(), 0u);
}

}  // namespace
}  // namespace inv
