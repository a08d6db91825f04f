// Files named by path: new files that appear whole or not at all, and moves
// that never replace a file.
#include "platform/file_ops.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/failure.h"
#include "platform/temporary_directory.h"

namespace inv {
namespace {

namespace fs = std::filesystem;

class FileOpsTest : public TemporaryDirectoryTest {
 protected:
  std::string file(const std::string& name) const { return dir_ + "/" + name; }
  std::string read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
  }
  std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})); }
};

TEST_F(FileOpsTest, ANewFileReplacesTheOldOneOnlyWhenCommitted) {
  write("out.pdf", "old");
  const std::string big(200000, 'x');  // more than one block
  {
    platform::NewFile abandoned(file("out.pdf"));
    abandoned.write(big);
    EXPECT_EQ(entries(), 2u) << "the temporary file stands beside the target";
  }
  EXPECT_EQ(read("out.pdf"), "old");
  EXPECT_EQ(entries(), 1u) << "the abandoned file is gone";

  platform::NewFile written(file("out.pdf"));
  written.write(big);
  written.write("end");
  EXPECT_EQ(read("out.pdf"), "old");
  written.commit();
  EXPECT_EQ(read("out.pdf"), big + "end");
  EXPECT_EQ(entries(), 1u);
  EXPECT_THROW(platform::NewFile(file("missing/out.pdf")), platform::Failure);
}

TEST_F(FileOpsTest, AClosedNewFileCanBeReadUntilItGoes) {
  std::string temporary;
  {
    platform::NewFile scratch(file("print.pdf"));
    scratch.write("%PDF");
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
  EXPECT_FALSE(platform::move_file(file("PRINTER.TXT"), file("printed/taken.TXT")));
  EXPECT_EQ(read("printed/taken.TXT"), "earlier reports");
  EXPECT_EQ(read("PRINTER.TXT"), "reports");
  EXPECT_TRUE(platform::move_file(file("PRINTER.TXT"), file("printed/free.TXT")));
  EXPECT_EQ(read("printed/free.TXT"), "reports");
  EXPECT_FALSE(fs::exists(file("PRINTER.TXT")));
  EXPECT_EQ(platform::file_size(file("printed/free.TXT")), 7u);
  EXPECT_EQ(platform::file_size(file("PRINTER.TXT")), std::nullopt);
  write("plain", "");
  EXPECT_THROW(platform::make_directory(file("plain")), platform::Failure);
}

}  // namespace
}  // namespace inv
