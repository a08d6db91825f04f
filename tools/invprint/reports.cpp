// invprint reports DIR: the reports PRINTER.TXT holds, one line each.
#include <algorithm>
#include <iomanip>
#include <iostream>

#include "commands.h"
#include "incomplete.h"
#include "printer_directory.h"

namespace inv::invprint {

// The status is 2 for a wrong argument count and 1 when looking at the printer file throws; an
// absent or empty file and incomplete reports still give 0.
int reports_command(const Arguments& arguments) {
  if (arguments.size() != 1) {
    std::cerr << "usage: invprint reports DIR\n";
    return 2;
  }
  PrinterFile printer;
  try {
    printer = look_at_printer_file(arguments[0]);
  } catch (const std::exception& failure) {
    std::cerr << "invprint: " << failure.what() << "\n";
    return 1;
  }
  if (printer.reports.empty()) {
    std::cout << printer.path << (printer.exists ? " is empty" : " does not exist") << ": no reports\n";
    return 0;
  }

  std::uint64_t pages = 0;
  // Starts at 6, the length of the heading "Report", so short titles cannot make the column
  // narrower than its heading.
  std::size_t width = 6;
  for (const PrintedReport& report : printer.reports) {
    pages += report.pages();
    width = std::max(width, report.title.empty() ? report_name(report).size() : report.title.size());
  }
  const std::size_t count = printer.reports.size();
  std::cout << printer.path << ": " << count << (count == 1 ? " report, " : " reports, ") << pages
            << (pages == 1 ? " page\n" : " pages\n");
  std::cout << "  No.  " << std::left << std::setw(static_cast<int>(width)) << "Report"
            << "  Date        Pages  Starts at\n";
  // Running page number at which the next report starts. A report of 67 lines counts as 2 pages,
  // so one that starts on page 1 puts its successor on page 3.
  std::uint64_t page = 1;
  for (std::size_t index = 0; index < count; ++index) {
    const PrintedReport& report = printer.reports[index];
    const std::string title = report.title.empty() ? report_name(report) : report.title;
    // The date is printed as UTF-8 but padded by its code page 437 length, one byte per glyph;
    // counting UTF-8 bytes would misalign rows with accented characters.
    std::cout << std::right << std::setw(5) << index + 1 << "  " << title
              << std::string(width - std::min(width, title.size()), ' ') << "  " << as_utf8(report.date)
              << std::string(10 - std::min<std::size_t>(10, report.date.size()), ' ') << std::setw(7) << report.pages()
              << "  page " << page << ", line " << report.first_line << (report.complete() ? "" : "  incomplete")
              << "\n";
    page += report.pages();
  }
  for (std::size_t index = 0; index < count; ++index) {
    if (!printer.reports[index].complete()) std::cout << describe_incomplete(printer, index) << "\n";
  }
  return 0;
}

}  // namespace inv::invprint
