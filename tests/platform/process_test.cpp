// Other programs: found on PATH as a shell finds them, and run without a
// shell, their arguments and input passed exactly.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/failure.h"
#include "platform/temporary_directory.h"

namespace inv {
namespace {

namespace fs = std::filesystem;

// PATH and the working directory belong to the whole process, so the fixture saves both and puts
// them back after each test. Otherwise a test that changes them would affect the ones that run
// after it.
class ProcessTest : public TemporaryDirectoryTest {
 protected:
  void SetUp() override {
    TemporaryDirectoryTest::SetUp();
    const char* path = std::getenv("PATH");
    // getenv may return null, from which no string can be made. The text is copied because the
    // pointer need not stay valid once PATH is set anew.
    saved_path_ = path == nullptr ? "" : path;
    saved_directory_ = fs::current_path();
  }
  void TearDown() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
    // The working directory is put back before the base class tears down, so the process no longer
    // stands inside the temporary directory by then.
    fs::current_path(saved_directory_);
    TemporaryDirectoryTest::TearDown();
  }
  // A shell script, executable unless told otherwise.
  std::string script(const std::string& name, const std::string& body, bool executable = true) {
    const std::string path = dir_ + "/" + name;
    // A name may hold directories, as "a/tool" does, so they are made first.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    return path;
  }
  std::string read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::string saved_path_;
  fs::path saved_directory_;
};

TEST_F(ProcessTest, FindsAProgramAsAShellWould) {
  script("a/tool", "exit 0\n", false);       // not executable: passed over
  fs::create_directories(dir_ + "/b/tool");  // a directory: passed over
  const std::string found = script("c/tool", "exit 0\n");
  script("d/tool", "exit 0\n");  // later on PATH: never reached
  script("tool", "exit 0\n");    // in the working directory
  fs::current_path(dir_);
  // The two colons after b leave an empty entry, which a shell reads as the working directory. An
  // executable tool stands there, so finding the one in c proves that the entry was skipped.
  const std::string path = dir_ + "/a:" + dir_ + "/b::" + dir_ + "/c:" + dir_ + "/d";
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(platform::find_program("tool"), found);
  EXPECT_EQ(platform::find_program("missing"), "");
  // An empty entry would be the working directory: it is never searched.
  ::setenv("PATH", (":" + dir_ + "/a").c_str(), 1);
  EXPECT_EQ(platform::find_program("tool"), "");
  ::unsetenv("PATH");
  // Without PATH there is no default list to search; the answer is the empty string, as for a
  // missing program.
  EXPECT_EQ(platform::find_program("tool"), "");
}

TEST_F(ProcessTest, RunsAProgramWithItsArgumentsAndInputAsTheyStand) {
  // The script writes each argument on a line of its own, copies its input to a file and exits
  // with 7, so that all three can be compared. It calls cat by its full path and so does not
  // depend on PATH.
  const std::string program = script(
      "echo-input", "printf '%s\\n' \"$@\" > \"" + dir_ + "/arguments\"\n/bin/cat > \"" + dir_ + "/input\"\nexit 7\n");
  // The length of 8 keeps the NUL and the bytes after it, showing that input passes unchanged.
  std::ofstream(dir_ + "/given", std::ios::binary) << std::string("%PDF\0\r\n\xff", 8);
  // A shell would split this text, run parts of it or stumble over its quotes. The file it would
  // create is the sign that one was involved.
  const std::string odd = "a b; touch " + dir_ + "/pwned $(id) `id` '\"";
  EXPECT_EQ(platform::run_program(program, {"echo-input", "-d", odd, ""}, dir_ + "/given"), 7);
  // The first element is the program's own name and is not among its arguments. The empty last
  // argument must survive too; it gives the final blank line.
  EXPECT_EQ(read("arguments"), "-d\n" + odd + "\n\n");
  EXPECT_EQ(read("input"), std::string("%PDF\0\r\n\xff", 8));
  EXPECT_FALSE(fs::exists(dir_ + "/pwned"));
}

TEST_F(ProcessTest, TellsHowTheProgramEnded) {
  const std::string killed = script("killed", "kill -TERM $$\n");
  // A program ended by a signal reports 128 plus the signal's number, as shells do: SIGTERM is 15,
  // which gives 143.
  EXPECT_EQ(platform::run_program(killed, {"killed"}, "/dev/null"), 128 + 15);
  EXPECT_THROW(platform::run_program(dir_ + "/missing", {"missing"}, "/dev/null"), platform::Failure);
  const std::string fine = script("fine", "exit 0\n");
  // The program itself would succeed, but its input cannot be opened, and that is thrown and not
  // returned as an exit code.
  EXPECT_THROW(platform::run_program(fine, {"fine"}, dir_ + "/no-input"), platform::Failure);
}

}  // namespace
}  // namespace inv
