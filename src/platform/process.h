// Other programs, run directly: every argument reaches the program exactly as
// it stands, and no shell ever reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace inv::platform {

// The path of a program found on PATH as a shell would find it; empty when
// PATH has none. Empty entries of PATH (the current directory) are not
// searched, so that a program left in the working directory never runs.
std::string find_program(std::string_view name);

// Runs the program at `path` with `arguments` (the first is its name) and
// its standard input read from `input_file`, and waits for it. Returns its
// exit status, or 128 plus the number of the signal that ended it. Throws
// Failure when it cannot be started.
int run_program(const std::string& path, const std::vector<std::string>& arguments, const std::string& input_file);

}  // namespace inv::platform
