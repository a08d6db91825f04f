// The commands of invprint, which works on the printer file of a working
// directory: lists the reports in it, prints them as a PDF or on a print
// queue, and clears it. Each command lives in a file of its own; main.cpp
// lists them.
#pragma once

#include <string>
#include <vector>

namespace inv::invprint {

// A command's arguments are what follows its name; it returns the exit
// status: 0 when all went well, 1 when it met a fault, 2 for arguments it
// cannot use.
using Arguments = std::vector<std::string>;

int reports_command(const Arguments& arguments);
int print_command(const Arguments& arguments);

}  // namespace inv::invprint
