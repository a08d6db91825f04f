// Dividing a printer file into its reports: where each starts, its pages,
// and which are not whole.
#include "invprint/printer_file.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "invprint/invprint_support.h"

namespace inv::test {
namespace {

using invprint::PrintedReport;

std::vector<PrintedReport> index(const std::string& bytes) {
  std::istringstream in(bytes);
  return invprint::index_reports(in, bytes.size());
}

std::vector<std::string> concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<std::string> first_lines(std::vector<std::string> lines, std::size_t count) {
  lines.resize(count);
  return lines;
}

std::vector<std::string> last_lines(const std::vector<std::string>& lines, std::size_t count) {
  return {lines.end() - static_cast<std::ptrdiff_t>(count), lines.end()};
}

struct Expected {
  std::string title, date;
  std::uint64_t first_line, lines, pages;
  bool complete;
};

struct DivisionCase {
  const char* name;
  std::string bytes;
  std::vector<Expected> reports;
};

TEST(PrinterFile, DividesIntoReports) {
  const auto purchases = report_lines("PURCHASES REPORT", "01-31-2027", 1);
  const auto listing = report_lines("INVENTORY LISTING", "12-20-2026", 3);
  const auto sales = report_lines("SALES REPORT", "", 2);
  const DivisionCase cases[] = {
      {"one report", printer_bytes(purchases), {{"PURCHASES REPORT", "01-31-2027", 1, 66, 1, true}}},
      {"reports one after the other",
       printer_bytes(concat({purchases, listing, sales, purchases})),
       {{"PURCHASES REPORT", "01-31-2027", 1, 66, 1, true},
        {"INVENTORY LISTING", "12-20-2026", 67, 198, 3, true},
        {"SALES REPORT", "", 265, 132, 2, true},
        {"PURCHASES REPORT", "01-31-2027", 397, 66, 1, true}}},
      // The disk filled up in the middle of a page.
      {"ends inside a page",
       printer_bytes(concat({purchases, first_lines(listing, 66 + 17)})),
       {{"PURCHASES REPORT", "01-31-2027", 1, 66, 1, true}, {"INVENTORY LISTING", "12-20-2026", 67, 83, 2, false}}},
      {"ends inside a line",
       printer_bytes(concat({purchases, first_lines(listing, 20)})) + "BLT-14",
       {{"PURCHASES REPORT", "01-31-2027", 1, 66, 1, true}, {"INVENTORY LISTING", "12-20-2026", 67, 21, 1, false}}},
      // Printing went on once there was room again: the cut report stops
      // where the next one's header starts, wherever that is.
      {"a cut report followed by another",
       printer_bytes(concat({first_lines(listing, 100), sales})),
       {{"INVENTORY LISTING", "12-20-2026", 1, 100, 2, false}, {"SALES REPORT", "", 101, 132, 2, true}}},
      {"lines before the first header",
       printer_bytes(concat({{"LEFT FROM ANOTHER PROGRAM", ""}, purchases})),
       {{"", "", 1, 2, 1, false}, {"PURCHASES REPORT", "01-31-2027", 3, 66, 1, true}}},
      {"nothing printed", "", {}},
      // Only a title line right after the opening of a header starts a
      // report: the later-page headers and "* * *" in a line do not.
      {"stars that are no title",
       printer_bytes(concat({first_lines(purchases, 40),
                             {"   ", "", std::string(78, '='), "WIDGET * * * BOX * * *"},
                             last_lines(purchases, 22)})),
       {{"PURCHASES REPORT", "01-31-2027", 1, 66, 1, true}}},
  };
  for (const DivisionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reports = index(c.bytes);
    ASSERT_EQ(reports.size(), c.reports.size());
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < reports.size(); ++i) {
      SCOPED_TRACE(i + 1);
      const PrintedReport& got = reports[i];
      const Expected& want = c.reports[i];
      EXPECT_EQ(got.title, want.title);
      EXPECT_EQ(got.date, want.date);
      EXPECT_EQ(got.first_line, want.first_line);
      EXPECT_EQ(got.lines, want.lines);
      EXPECT_EQ(got.pages(), want.pages);
      EXPECT_EQ(got.complete(), want.complete);
      // The reports cover the file byte for byte, in order.
      EXPECT_EQ(got.offset, offset);
      offset += got.size;
    }
    EXPECT_EQ(offset, c.bytes.size());
  }
}

TEST(PrinterFile, ReadsOnlyTheBytesItWasGiven) {
  // What a station appends while the file is read is left for next time.
  const std::string first = printer_bytes(report_lines("SALES REPORT", "12-20-2026", 1));
  std::istringstream in(first + printer_bytes(report_lines("PURCHASES REPORT", "12-20-2026", 1)));
  const auto reports = invprint::index_reports(in, first.size());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].title, "SALES REPORT");
  EXPECT_TRUE(reports[0].complete());
}

TEST(PrinterFile, GivesBackEachLineOfAReportAsPrinted) {
  // A lone CR or LF inside a line is one of its bytes; only CR LF ends it.
  std::vector<std::string> lines = report_lines("SALES REPORT", "12-20-2026", 1);
  lines[10] = "BELL\x07 CR\r LF\n TAB\t HIGH\xc9\xcd\xbb";
  lines[12] = std::string(invprint::kLineKept + 100, 'X');
  const std::string bytes = printer_bytes(concat({report_lines("PURCHASES REPORT", "12-20-2026", 1), lines}));
  const auto reports = index(bytes);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].lines, 66u);

  std::istringstream in(bytes);
  std::vector<std::string> read;
  invprint::for_each_line(in, reports[1], [&](std::string_view line) { read.emplace_back(line); });
  lines[12].resize(invprint::kLineKept);  // a page shows far less of it
  EXPECT_EQ(read, lines);
}

TEST(PrinterFile, NamesAReportByItsTitleAndDate) {
  PrintedReport report;
  report.title = "PURCHASES REPORT";
  report.date = "31.1.\x9b\x9c";  // the report date is whatever the operator typed
  EXPECT_EQ(invprint::report_name(report), "PURCHASES REPORT 31.1.¢£");
  report.date.clear();
  EXPECT_EQ(invprint::report_name(report), "PURCHASES REPORT");
  report.title.clear();
  EXPECT_EQ(invprint::report_name(report), "lines before the first report");
}

}  // namespace
}  // namespace inv::test
