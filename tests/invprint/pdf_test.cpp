// Reports written as a PDF, read back with poppler's tools: the text of each
// page in its columns, the pages, the title, the glyphs and the margins.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "invprint/invprint_support.h"
#include "platform/cp437.h"
#include "reports/report_lines.h"
#include "support/scenario.h"

namespace inv::test {
namespace {

struct Word {
  double x_min, y_min, x_max, y_max;
  std::string text;
};
struct Page {
  double width = 0, height = 0;
  std::vector<Word> words;
};

// The words of each page with their boxes, from pdftotext -bbox.
std::vector<Page> words_of(const std::string& pdf) {
  const Outcome run = run_program({"pdftotext", "-bbox", pdf, "-"});
  EXPECT_EQ(run.status, 0) << run.err;
  static const std::regex page_tag(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
  static const std::regex word_tag(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">(.*)</word>)re");
  std::vector<Page> pages;
  std::istringstream lines(run.out);
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, match, page_tag)) {
      pages.push_back({std::stod(match[1]), std::stod(match[2]), {}});
    } else if (std::regex_search(line, match, word_tag) && !pages.empty()) {
      pages.back().words.push_back(
          {std::stod(match[1]), std::stod(match[2]), std::stod(match[3]), std::stod(match[4]), match[5]});
    }
  }
  return pages;
}

// One page's text laid out in columns of the given width in points, without
// the columns of the left margin and without the blank lines above and
// below the text.
std::vector<std::string> text_of_page(const std::string& pdf, int page, double column_width) {
  const std::string number = std::to_string(page);
  const Outcome run = run_program(
      {"pdftotext", "-layout", "-fixed", std::to_string(column_width), "-f", number, "-l", number, pdf, "-"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines;
  std::istringstream text(run.out);
  for (std::string line; std::getline(text, line);) {
    if (line == "\f") continue;
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
  std::size_t margin = std::string::npos;
  for (const auto& line : lines) {
    if (!line.empty()) margin = std::min(margin, line.find_first_not_of(' '));
  }
  for (auto& line : lines) line.erase(0, std::min(margin, line.size()));
  return lines;
}

// The same for a page of the printer file: lines without trailing blanks,
// from the first that shows something to the last.
std::vector<std::string> shown_lines(std::vector<std::string> page) {
  for (auto& line : page) line.erase(line.find_last_not_of(' ') + 1);
  while (!page.empty() && page.back().empty()) page.pop_back();
  while (!page.empty() && page.front().empty()) page.erase(page.begin());
  return page;
}

std::string info(const std::string& pdf, const std::string& field) {
  const Outcome run = run_program({"pdfinfo", pdf});
  EXPECT_EQ(run.status, 0) << run.err;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(field + ":", 0) == 0) {
      const auto value = line.find_first_not_of(' ', field.size() + 1);
      return value == std::string::npos ? "" : line.substr(value);
    }
  }
  return "";
}

// A listing of three pages (undated) and an inventory report under a typed
// date, printed by the program.
class PdfOfReports : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new WorkDir();
    std::vector<data::ItemRecord> items;
    for (int number = 10; number < 40; ++number) {
      data::ItemRecord record = item("BLT-" + std::to_string(number), "HEX BOLT 1/4-20 X " + std::to_string(number));
      record.unit = "EA";
      record.location = "AISLE 1 BIN " + std::to_string(number);
      record.on_hand = number * 3.5;
      record.unit_cost = 0.125 * number;
      record.price = 0.3 * number;
      items.push_back(record);
    }
    insert_records(*dir_, items);
    Scenario scenario(*dir_);
    scenario.enter("3").enter("7").press(keys::kEnter).press(keys::kEnter);
    scenario.enter("5").press(keys::kEnter).press(keys::kEnter).enter("01-31-2027");
    scenario.enter("9").enter("7");
    ASSERT_EQ(scenario.run(), 0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static WorkDir* dir_;
};
WorkDir* PdfOfReports::dir_ = nullptr;

TEST_F(PdfOfReports, EachPageHoldsThePrintedLinesInTheirColumns) {
  const auto printed = pages_of(dir_->printed_lines());
  ASSERT_EQ(printed.size(), 5u) << "a listing of 3 pages and an inventory report of 2";
  struct Case {
    const char* report;
    const char* paper;
    std::string title;
    std::size_t first_page, pages;
    double width, height;
  };
  const Case cases[] = {
      {"1", "a4", "INVENTORY LISTING 12-20-2026", 0, 3, 595.28, 841.89},
      {"2", "letter", "INVENTORY REPORT 01-31-2027", 3, 2, 612, 792},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string pdf = dir_->file(std::string("report-") + c.report + ".pdf");
    const Outcome run = invprint({"print", dir_->path(), c.report, "--pdf", pdf, "--paper", c.paper});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote report " + std::string(c.report) + " (" + c.title + "), " + std::to_string(c.pages) +
                           " pages to " + pdf + "\n");
    EXPECT_EQ(info(pdf, "Pages"), std::to_string(c.pages));
    EXPECT_EQ(info(pdf, "Title"), c.title);

    const auto pages = words_of(pdf);
    ASSERT_EQ(pages.size(), c.pages);
    // The separator's 78 characters give the width of a column.
    const Word& separator = pages[0].words.at(0);
    ASSERT_EQ(separator.text, std::string(78, '='));
    const double column = (separator.x_max - separator.x_min) / 78;
    for (std::size_t page = 0; page < pages.size(); ++page) {
      SCOPED_TRACE(page + 1);
      EXPECT_NEAR(pages[page].width, c.width, 0.01);
      EXPECT_NEAR(pages[page].height, c.height, 0.01);
      EXPECT_EQ(text_of_page(pdf, static_cast<int>(page + 1), column), shown_lines(printed[c.first_page + page]));
    }
  }
}

TEST_F(PdfOfReports, EightyColumnsAndSixtySixLinesFitInsideTheMargins) {
  const std::string pdf = dir_->file("all.pdf");
  for (const char* paper : {"a4", "letter"}) {
    SCOPED_TRACE(paper);
    ASSERT_EQ(invprint({"print", dir_->path(), "all", "--pdf", pdf, "--paper", paper}).status, 0);
    const auto pages = words_of(pdf);
    ASSERT_EQ(pages.size(), 5u);
    const Page& page = pages[0];
    const Word& separator = page.words.at(0);  // on line 3, from column 1
    const double column = (separator.x_max - separator.x_min) / 78;
    const double line = separator.y_max - separator.y_min;
    const double left = separator.x_min, top = separator.y_min - 2 * line;
    const double margin = 36;  // half an inch
    EXPECT_GE(left, margin);
    EXPECT_LE(left + 80 * column, page.width - margin);
    EXPECT_GE(top, margin - 0.01);
    EXPECT_LE(top + 66 * line, page.height - margin + 0.01);
    // The text stands in the middle of the paper, and uses its height.
    EXPECT_NEAR(left, page.width - (left + 80 * column), 0.5);
    EXPECT_GT(66 * line, page.height - 2 * margin - 1);
    for (const Page& each : pages) {
      for (const Word& word : each.words) {
        EXPECT_GE(word.x_min, left - 0.01) << word.text;
        EXPECT_LE(word.x_max, left + 80 * column + 0.01) << word.text;
        EXPECT_GE(word.y_min, top - 0.01) << word.text;
        EXPECT_LE(word.y_max, top + 66 * line + 0.01) << word.text;
      }
    }
  }
}

TEST(PdfGlyphs, EveryCodePage437ByteIsDrawnAsItsGlyph) {
  WorkDir dir(WorkDir::Options{.data_files = false, .screens = false, .settings = false});
  // Four lines of 64 bytes each hold every byte. CR and LF alone are bytes
  // of their line; only CR LF ends one.
  std::vector<std::string> lines = report_lines("SUPPLIER LISTING", "12-20-2026", 1);
  std::vector<std::string> expected;
  for (int row = 0; row < 4; ++row) {
    std::string bytes, glyphs;
    for (int byte = row * 64; byte < row * 64 + 64; ++byte) {
      bytes.push_back(static_cast<char>(byte));
      glyphs.append(platform::cp437_glyph(static_cast<std::uint8_t>(byte)));
    }
    lines[10 + row] = bytes;
    glyphs.erase(glyphs.find_last_not_of(' ') + 1);
    expected.push_back(glyphs);
  }
  // The box and line characters join across lines.
  lines[20] = "\xc9\xcd\xcd\xcb\xcd\xcd\xbb \xda\xc4\xc4\xc2\xc4\xc4\xbf";
  lines[21] = "\xba  \xba  \xba \xb3  \xb3  \xb3";
  lines[22] = "\xc8\xcd\xcd\xca\xcd\xcd\xbc \xc0\xc4\xc4\xc1\xc4\xc4\xd9";
  dir.write("PRINTER.TXT", printer_bytes(lines));
  const std::string pdf = dir.file("glyphs.pdf");
  const Outcome run = invprint({"print", dir.path(), "--pdf", pdf});
  ASSERT_EQ(run.status, 0) << run.err;

  const Page page = words_of(pdf).at(0);
  const double column = (page.words.at(0).x_max - page.words.at(0).x_min) / 78;
  const auto text = text_of_page(pdf, 1, column);
  // The page's text starts at its line 3, the separator.
  ASSERT_GE(text.size(), 21u);
  const std::size_t first = 10 - 2;
  for (int row = 0; row < 4; ++row) EXPECT_EQ(text[first + row], expected[row]) << "line " << row;
  EXPECT_EQ(text[first + 10], "╔══╦══╗ ┌──┬──┐");
  EXPECT_EQ(text[first + 11], "║  ║  ║ │  │  │");
  EXPECT_EQ(text[first + 12], "╚══╩══╝ └──┴──┘");

  const Outcome fonts = run_program({"pdffonts", pdf});
  ASSERT_EQ(fonts.status, 0) << fonts.err;
  // Below the two heading lines, every font is a subset of the one font:
  // no other took the place of a glyph it lacks.
  std::istringstream listed(fonts.out);
  std::vector<std::string> names;
  for (std::string line; std::getline(listed, line);) names.push_back(line.substr(0, line.find(' ')));
  ASSERT_GT(names.size(), 2u) << fonts.out;
  for (std::size_t at = 2; at < names.size(); ++at) EXPECT_THAT(names[at], ::testing::EndsWith("+DejaVuSansMono"));
}

}  // namespace
}  // namespace inv::test
