// invprint: lists, prints and clears the reports of a printer file.
#include <algorithm>
#include <iostream>
#include <string>

#include "commands.h"
#include "pdf_document.h"

namespace {

constexpr const char* kUsage =
    "usage: invprint COMMAND DIR [ARGUMENTS]\n"
    "\n"
    "commands:\n"
    "  reports DIR        list the reports in DIR/PRINTER.TXT: number, title, date, pages, where each starts\n"
    "  print DIR [N|all|last] --pdf FILE [--paper a4|letter]\n"
    "                     write report N, all of them or the last (the default) as a PDF\n"
    "  print DIR [N|all|last] --lp [QUEUE] [--paper a4|letter]\n"
    "                     send them to a print queue (the default queue without QUEUE) with lp\n"
    "  print DIR --clear  move what PRINTER.TXT holds to DIR/printed/YYYY-MM-DD-HHMMSS.TXT, once no station\n"
    "                     is printing, and leave PRINTER.TXT empty\n"
    "  help               show this text\n";

}  // namespace

int main(int argc, char** argv) {
  const std::string name = argc < 2 ? "" : argv[1];
  // With no command argc is 1, so std::min stops the range at argv + 1 and it is empty; a plain
  // argv + 2 would start beyond its end. For "print DIR --clear" argc is 4 and the range holds DIR
  // and --clear.
  const inv::invprint::Arguments arguments(argv + std::min(argc, 2), argv + argc);
  if (name == "reports") return inv::invprint::reports_command(arguments);
  if (name == "print") {
    const int status = inv::invprint::print_command(arguments);
    // Released after print_command has returned: the document it makes is a local of render() and
    // is gone by then, as the release requires.
    inv::invprint::release_pdf_libraries();
    return status;
  }
  if (name == "help" || name == "--help" || name == "-h") {
    std::cout << kUsage;
    return 0;
  }
  if (!name.empty()) std::cerr << "invprint: no command '" << name << "'\n";
  std::cerr << kUsage;
  // Status 2 marks wrong usage, as in print; a missing command gets the usage text without the
  // complaint above.
  return 2;
}
