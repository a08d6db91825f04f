// Runs the built invdata as its own process, for tests of its commands
// against directories the program has worked in.
#pragma once

#include <string>
#include <vector>

namespace inv::test {

struct CommandOutcome {
  int status = -1;  // the exit status; -1 when it did not exit
  std::string out, err;
  std::vector<std::string> out_lines() const;
};

CommandOutcome run_invdata(const std::vector<std::string>& arguments);

}  // namespace inv::test
