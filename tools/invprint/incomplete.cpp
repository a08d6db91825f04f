/*
 * Words the message for a report that stops short, choosing by what cuts it off: a missing header,
 * the end of the printer file, or the start of the next report.
 */
#include "incomplete.h"

namespace inv::invprint {

// The index counts from 0 and must lie within the reports, while the text counts from 1: index 0
// is "Report 1", and the one that follows it is report 2.
std::string describe_incomplete(const PrinterFile& printer, std::size_t index) {
  const PrintedReport& report = printer.reports[index];
  const std::string number = "Report " + std::to_string(index + 1);
  if (report.title.empty()) {
    return number + " is no report: its " + std::to_string(report.lines) +
           " lines stand before the first report header.";
  }
  const bool last = index + 1 == printer.reports.size();
  const std::string page = "its page " + std::to_string(report.pages());
  std::string sentence = number + " is incomplete: ";
  if (report.ends_inside_line) {
    sentence += "PRINTER.TXT ends inside a line of " + page + ".";
  } else if (last) {
    sentence += "PRINTER.TXT ends after line " + std::to_string(report.last_page_lines()) + " of " + page + ".";
  } else {
    sentence += page + " ends after " + std::to_string(report.last_page_lines()) + " of 66 lines, where report " +
                std::to_string(index + 2) + " starts.";
  }
  if (last && printer.printing_now) sentence += " A station is printing now, and may be printing it still.";
  return sentence;
}

}  // namespace inv::invprint
