// invprint print DIR [N|all|last] --pdf FILE | --lp [QUEUE] [--paper a4|letter]
// invprint print DIR --clear
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "commands.h"
#include "incomplete.h"
#include "pdf_document.h"
#include "platform/file_ops.h"
#include "platform/process.h"
#include "printer_directory.h"

namespace inv::invprint {
namespace {

constexpr const char* kUsage =
    "usage: invprint print DIR [N|all|last] --pdf FILE [--paper a4|letter]\n"
    "       invprint print DIR [N|all|last] --lp [QUEUE] [--paper a4|letter]\n"
    "       invprint print DIR --clear\n";
// A report being printed at a station is waited for this long.
constexpr std::chrono::seconds kClearWait{60};

// The parsed command line. Once parse() has returned true, exactly one of `pdf`, `lp` and `clear`
// is set. `selection_given` tells a typed "last" from the default, because --clear accepts no
// selection at all.
struct Request {
  std::string directory;
  std::string selection = "last";
  bool selection_given = false;
  std::optional<std::string> pdf;
  bool lp = false;
  std::string queue;
  std::optional<Paper> paper;
  bool clear = false;
};

// Reads DIR, then an optional selection, then options in any order. False means wrong usage, and
// the request may be half filled by then. Whether the selection names a report is left to
// select(), which knows how many there are.
bool parse(const Arguments& arguments, Request& request) {
  if (arguments.empty()) return false;
  request.directory = arguments[0];
  std::size_t at = 1;
  if (at < arguments.size() && arguments[at].rfind("--", 0) != 0) {
    request.selection = arguments[at++];
    request.selection_given = true;
  }
  while (at < arguments.size()) {
    const std::string& option = arguments[at++];
    // `at` already stands on the word after the option. A word that starts with "-" is not taken
    // as a value, so "--lp --paper a4" uses the default queue and "--pdf -" is refused.
    const bool has_value = at < arguments.size() && arguments[at].rfind("-", 0) != 0;
    if (option == "--pdf" && has_value) {
      request.pdf = arguments[at++];
    } else if (option == "--lp") {
      request.lp = true;
      if (has_value) request.queue = arguments[at++];
    } else if (option == "--paper" && has_value && (arguments[at] == "a4" || arguments[at] == "letter")) {
      request.paper = arguments[at++] == "a4" ? Paper::kA4 : Paper::kLetter;
    } else if (option == "--clear") {
      request.clear = true;
    } else {
      return false;
    }
  }
  // Counts kinds of output, not options: "--lp --clear" makes 2 and is refused, while a repeated
  // --pdf counts once and its last file name holds.
  const int outputs = (request.pdf ? 1 : 0) + (request.lp ? 1 : 0) + (request.clear ? 1 : 0);
  if (outputs != 1) return false;
  return !request.clear || (!request.selection_given && !request.paper);
}

// The reports chosen, counted from 0; empty after a message when none can be.
std::vector<std::size_t> select(const PrinterFile& printer, const std::string& selection, int& status) {
  const std::size_t count = printer.reports.size();
  // `status` becomes the exit status when the result is empty: 1 when there is nothing to print, 2
  // when the selection names no report.
  status = 0;
  if (count == 0) {
    std::cerr << "invprint: " << printer.path << (printer.exists ? " is empty" : " does not exist")
              << ": no reports to print\n";
    status = 1;
    return {};
  }
  std::vector<std::size_t> chosen;
  if (selection == "all") {
    for (std::size_t index = 0; index < count; ++index) chosen.push_back(index);
  } else if (selection == "last") {
    chosen.push_back(count - 1);
  } else {
    // Stays 0 for text that is not a number, so one range check refuses "abc", "0" and numbers
    // that are too high. At most nine digits are accepted, which keeps std::stoul from
    // overflowing.
    std::size_t number = 0;
    const bool digits =
        !selection.empty() && selection.size() < 10 && selection.find_first_not_of("0123456789") == std::string::npos;
    if (digits) number = std::stoul(selection);
    if (number < 1 || number > count) {
      std::cerr << "invprint: no report " << selection << ": " << printer.path << " holds reports 1 to " << count
                << "\n";
      status = 2;
      return {};
    }
    chosen.push_back(number - 1);
  }
  return chosen;
}

// Needs at least one chosen report, which print_command() makes sure of. Three reports give "3
// reports, FIRST to LAST", with the names of the first and last chosen.
std::string document_title(const PrinterFile& printer, const std::vector<std::size_t>& chosen) {
  const std::string first = report_name(printer.reports[chosen.front()]);
  if (chosen.size() == 1) return first;
  return std::to_string(chosen.size()) + " reports, " + first + " to " + report_name(printer.reports[chosen.back()]);
}

// Writes the chosen reports as a PDF into `out`; returns its pages.
int render(const PrinterFile& printer, const std::vector<std::size_t>& chosen, Paper paper, platform::NewFile& out) {
  // Binary, because the reports are found by byte offset and their CR LF ends must arrive
  // unchanged. The one stream serves all the reports, each read seeking to its own start.
  std::ifstream in(printer.path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + printer.path);
  // The sink holds `out` by reference; that works because `out` belongs to the caller and outlives
  // this local document.
  PdfDocument document([&out](std::string_view bytes) { out.write(bytes); }, paper, document_title(printer, chosen));
  for (std::size_t index : chosen) {
    const PrintedReport& report = printer.reports[index];
    document.start_report(report_name(report));
    for_each_line(in, report, [&document](std::string_view line) { document.add_line(line); });
  }
  // Throws if any byte failed to be written, so a caller that gets a page count back has a whole
  // PDF.
  document.finish();
  return document.pages();
}

// A warning and no more: the report is printed all the same. It goes to standard error, apart from
// the result on standard output.
void warn_incomplete(const PrinterFile& printer, const std::vector<std::size_t>& chosen) {
  for (std::size_t index : chosen) {
    if (!printer.reports[index].complete()) std::cerr << "invprint: " << describe_incomplete(printer, index) << "\n";
  }
}

// Gives the report number as the user types it, from 1: index 2 with two pages reads "report 3
// (NAME), 2 pages".
std::string what_was_printed(const PrinterFile& printer, const std::vector<std::size_t>& chosen, int pages) {
  const std::string reports = chosen.size() == 1 ? "report " + std::to_string(chosen.front() + 1) + " (" +
                                                       report_name(printer.reports[chosen.front()]) + ")"
                                                 : std::to_string(chosen.size()) + " reports";
  return reports + ", " + std::to_string(pages) + (pages == 1 ? " page" : " pages");
}

// Looks for lp first, so that a machine without it gets its message before any PDF is made.
int print_to_queue(const PrinterFile& printer, const std::vector<std::size_t>& chosen, const Request& request) {
  const std::string lp = platform::find_program("lp");
  if (lp.empty()) {
    std::cerr << "invprint: there is no lp command here, so nothing was printed; install the print system's "
                 "client (Debian package cups-client), or write a PDF with --pdf FILE\n";
    return 1;
  }
  platform::NewFile pdf((std::filesystem::temp_directory_path() / "invprint.pdf").string());
  const int pages = render(printer, chosen, request.paper.value_or(Paper::kA4), pdf);
  // Closed before lp starts, so that the whole PDF is in the file. There is no commit(), because
  // lp is given the temporary path and invprint.pdf itself is not wanted.
  pdf.close();
  // The first entry is the program's own name, as argv[0]; the path that was found is passed to
  // run_program separately.
  std::vector<std::string> argv{"lp"};
  if (!request.queue.empty()) argv.insert(argv.end(), {"-d", request.queue});
  argv.insert(argv.end(), {"-t", document_title(printer, chosen)});
  // Without --paper the queue's own paper is used, and the page is fitted to it.
  if (request.paper) argv.insert(argv.end(), {"-o", *request.paper == Paper::kA4 ? "media=a4" : "media=letter"});
  const int status = platform::run_program(lp, argv, pdf.temporary_path());
  if (status != 0) {
    std::cerr << "invprint: lp failed (exit status " << status << "); it may not have printed "
              << what_was_printed(printer, chosen, pages) << "\n";
    return 1;
  }
  std::cout << "sent " << what_was_printed(printer, chosen, pages) << " to "
            << (request.queue.empty() ? "the default print queue" : "the print queue " + request.queue) << "\n";
  return 0;
}

int print_to_pdf(const PrinterFile& printer, const std::vector<std::size_t>& chosen, const Request& request) {
  platform::NewFile pdf(*request.pdf);
  const int pages = render(printer, chosen, request.paper.value_or(Paper::kA4), pdf);
  // Reached after render() has succeeded; if it throws, the commit is skipped and print_command()
  // reports the failure.
  pdf.commit();
  std::cout << "wrote " << what_was_printed(printer, chosen, pages) << " to " << *request.pdf << "\n";
  return 0;
}

int clear(const Request& request) {
  // The callback runs when the lock is not free at the first try, so the operator knows why the
  // command pauses.
  const Cleared cleared = clear_printer_file(request.directory, std::chrono::system_clock::now(), kClearWait, [] {
    std::cerr << "invprint: a station is printing a report; waiting for it to finish...\n";
  });
  switch (cleared.outcome) {
    case Cleared::Outcome::kBusy:
      std::cerr << "invprint: a station is still printing a report after " << kClearWait.count()
                << " seconds: PRINTER.TXT is left as it is; clear it once the report has finished\n";
      return 1;
    case Cleared::Outcome::kNothingPrinted: std::cout << "PRINTER.TXT holds nothing: nothing moved\n"; return 0;
    case Cleared::Outcome::kMoved: break;
  }
  std::cout << "moved what PRINTER.TXT held to " << cleared.archive << "; PRINTER.TXT is empty\n";
  return 0;
}

}  // namespace

// Turns each outcome into an exit status: 0 for done, 1 for a failure or nothing to print, 2 for
// wrong usage or a report number that does not exist. Exceptions from the steps below end here as
// a message and status 1.
int print_command(const Arguments& arguments) {
  Request request;
  if (!parse(arguments, request)) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    // Clearing comes before the file is indexed: it takes the lock itself and needs no list of
    // reports.
    if (request.clear) return clear(request);
    const PrinterFile printer = look_at_printer_file(request.directory);
    int status = 0;
    const std::vector<std::size_t> chosen = select(printer, request.selection, status);
    // select() has already written its message and set the status.
    if (chosen.empty()) return status;
    warn_incomplete(printer, chosen);
    return request.lp ? print_to_queue(printer, chosen, request) : print_to_pdf(printer, chosen, request);
  } catch (const std::exception& failure) {
    std::cerr << "invprint: " << failure.what() << "\n";
    return 1;
  }
}

}  // namespace inv::invprint
