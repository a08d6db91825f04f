// Helpers of the printer-file tests: printouts made line by line as the
// program prints them, and invprint run as a program.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace inv::test {

// A report as the program prints it: the first-page header with the title
// and date, its own lines, and a later-page header on each further page;
// every page filled to 66 lines.
std::vector<std::string> report_lines(const std::string& title, const std::string& date, int pages);
// Lines as a printer file holds them, each ended by CR LF.
std::string printer_bytes(const std::vector<std::string>& lines);

struct Outcome {
  int status = -1;
  std::string out, err;
};
// Runs invprint with the arguments, without a shell. `path` replaces PATH
// when given.
Outcome invprint(const std::vector<std::string>& arguments, const std::string* path = nullptr);
// Runs a program found on PATH with the arguments, without a shell.
Outcome run_program(const std::vector<std::string>& argv);

}  // namespace inv::test
