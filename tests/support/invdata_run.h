// Runs the built invdata as its own process, for tests of its commands
// against directories the program has worked in.
#pragma once

#include <string>
#include <vector>

namespace inv::test {

class WorkDir;

struct CommandOutcome {
  int status = -1;  // the exit status; -1 when it did not exit
  std::string out, err;
  std::vector<std::string> out_lines() const;
};

// On the data files of the directory's store.
CommandOutcome run_invdata(const WorkDir& dir, const std::vector<std::string>& arguments);
// On files alone, whatever the test's store: for backups and the folders
// they are restored into.
CommandOutcome run_invdata(const std::vector<std::string>& arguments);

}  // namespace inv::test
