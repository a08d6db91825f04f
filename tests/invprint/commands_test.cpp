// invprint as the operator runs it: the list of reports, the choice of
// reports to print, the print queue through lp, and clearing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "invprint/invprint_support.h"
#include "support/scenario.h"

namespace inv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// The tests below compare the folder's whole contents, so it starts without data files, screens or
// settings; what files() then finds was put there by the test or by invprint.
const WorkDir::Options kJustAFolder{.data_files = false, .screens = false, .settings = false};

// Joins the parts in the order given, without a separator, so a report's first line follows
// directly on the last line of the one before.
std::vector<std::string> concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Three reports, the last cut short inside its second page.
class PrinterFileOfThree : public ::testing::Test {
 protected:
  PrinterFileOfThree() : dir_(kJustAFolder) {
    auto listing = report_lines("INVENTORY LISTING", "12-20-2026", 3);
    auto sales = report_lines("SALES REPORT", "01-31-2027", 2);
    // One whole page and 17 lines of the second: 83 of the 132 lines made.
    sales.resize(66 + 17);
    dir_.write("PRINTER.TXT",
               printer_bytes(concat({report_lines("PURCHASES REPORT", "01-31-2027", 1), listing, sales})));
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    // The lock file is made by whatever looks at PRINTER.TXT first.
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      if (entry.path().filename() != "PRINTER.LCK") names.push_back(entry.path().filename());
    }
    // A directory iterator gives entries in no fixed order; sorting lets two lists be compared and
    // ElementsAre name them in sequence.
    std::sort(names.begin(), names.end());
    return names;
  }
  // PrintQueue puts its bin folder in here, which works because this base class is constructed
  // before the derived one's members.
  WorkDir dir_;
};

TEST_F(PrinterFileOfThree, ListsEachReportWithItsPagesAndWhereItStarts) {
  const Outcome run = invprint({"reports", dir_.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  // The total of 6 pages is 1 + 3 + 2: the page that was cut short counts as a page.
  EXPECT_EQ(run.out, dir_.file("PRINTER.TXT") + ": 3 reports, 6 pages\n" +
                         "  No.  Report             Date        Pages  Starts at\n"
                         "    1  PURCHASES REPORT   01-31-2027      1  page 1, line 1\n"
                         "    2  INVENTORY LISTING  12-20-2026      3  page 2, line 67\n"
                         "    3  SALES REPORT       01-31-2027      2  page 5, line 265  incomplete\n"
                         "Report 3 is incomplete: PRINTER.TXT ends after line 17 of its page 2.\n");
}

// A missing file and an empty one get different messages. Listing no reports still succeeds with
// status 0, while a request to print from the empty file ends with status 1 and creates no PDF.
TEST(InvprintReports, SaysWhenNothingWasPrinted) {
  WorkDir dir(kJustAFolder);
  Outcome run = invprint({"reports", dir.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, dir.file("PRINTER.TXT") + " does not exist: no reports\n");
  dir.write("PRINTER.TXT", "");
  run = invprint({"print", dir.path(), "all", "--pdf", dir.file("out.pdf")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "invprint: " + dir.file("PRINTER.TXT") + " is empty: no reports to print\n");
  EXPECT_FALSE(dir.exists("out.pdf"));
}

// Status 2 answers a command line or report choice that can't be accepted; status 1 answers an
// accepted one that fails while being carried out, here because the PDF's folder doesn't exist.
TEST_F(PrinterFileOfThree, RefusesWhatItCannotPrintAndWritesNothing) {
  const std::string pdf = dir_.file("out.pdf");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string says;
  };
  // Among the refused combinations are a PDF together with lp, and clearing after printing just
  // one chosen report.
  const Case cases[] = {
      {{"print", dir_.path(), "4", "--pdf", pdf},
       2,
       "no report 4: " + dir_.file("PRINTER.TXT") + " holds reports 1 to 3"},
      {{"print", dir_.path(), "0", "--pdf", pdf}, 2, "no report 0"},
      {{"print", dir_.path(), "first", "--pdf", pdf}, 2, "no report first"},
      {{"print", dir_.path(), "--pdf"}, 2, "usage: invprint print DIR"},
      {{"print", dir_.path(), "--pdf", pdf, "--lp"}, 2, "usage: invprint print DIR"},
      {{"print", dir_.path(), "1", "--clear"}, 2, "usage: invprint print DIR"},
      {{"print", dir_.path(), "--pdf", pdf, "--paper", "legal"}, 2, "usage: invprint print DIR"},
      {{"print", dir_.path(), "--pdf", dir_.file("missing/out.pdf")}, 1, "invprint: failure"},
      {{"print"}, 2, "usage: invprint print DIR"},
      {{"printall", dir_.path()}, 2, "no command 'printall'"},
  };
  // Taken once before the loop, so a file left behind by one case also fails the comparison in the
  // cases after it.
  const auto before = files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const Outcome run = invprint(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_THAT(run.err, HasSubstr(c.says));
    EXPECT_EQ(files(), before);
  }
}

// An incomplete report is a warning on the error stream, not a failure: the status stays 0, and
// the cut page is counted among the 2 pages written.
TEST_F(PrinterFileOfThree, PrintsTheIncompleteReportAsFarAsItGoesAndSaysSo) {
  const std::string pdf = dir_.file("out.pdf");
  const Outcome run = invprint({"print", dir_.path(), "last", "--pdf", pdf});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "invprint: Report 3 is incomplete: PRINTER.TXT ends after line 17 of its page 2.\n");
  EXPECT_EQ(run.out, "wrote report 3 (SALES REPORT 01-31-2027), 2 pages to " + pdf + "\n");
  // Nothing but the PDF is left beside it.
  EXPECT_THAT(files(), ElementsAre("PRINTER.TXT", "out.pdf"));
}

TEST_F(PrinterFileOfThree, ClearsPrinterTxtIntoPrinted) {
  // Read before the run, because clearing leaves PRINTER.TXT empty and the archive has to match
  // the earlier bytes.
  const std::string before = dir_.read("PRINTER.TXT");
  const Outcome run = invprint({"print", dir_.path(), "--clear"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_THAT(run.out, HasSubstr("moved what PRINTER.TXT held to " + dir_.file("printed/")));
  EXPECT_EQ(dir_.read("PRINTER.TXT"), "");
  // Takes the first entry of the folder. The ASSERT above ends the test when no move was reported,
  // since the iterator of an empty folder must not be dereferenced.
  const auto archive = fs::directory_iterator(dir_.file("printed"))->path();
  EXPECT_THAT(archive.filename().string(), ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}\\.TXT"));
  EXPECT_EQ(dir_.read("printed/" + archive.filename().string()), before);
  // PRINTER.TXT still exists but is empty now, so a second clearing reports that there was nothing
  // to move.
  EXPECT_EQ(invprint({"print", dir_.path(), "--clear"}).out, "PRINTER.TXT holds nothing: nothing moved\n");
}

// A folder on PATH holding a stand-in for lp that writes down its arguments
// and the bytes it was given, and one for lpr that notes being run at all.
class PrintQueue : public PrinterFileOfThree {
 protected:
  PrintQueue() : bin_(dir_.file("bin")) {
    // The folder has to exist before write_program runs, because opening an ofstream doesn't
    // create directories.
    fs::create_directory(bin_);
    // Writes each argument on its own line, then reads its input to the end before looking for the
    // fail marker, so a failing run has still taken the whole document. /bin/cat is given by its
    // full path because PATH holds only this folder during the run. The closing exit 0 is needed
    // because the marker test itself ends with a nonzero status when there is no marker.
    write_program("lp", "printf '%s\\n' \"$@\" > \"" + bin_ + "/lp.arguments\"\n/bin/cat > \"" + bin_ +
                            "/lp.input\"\n" + "[ -e \"" + bin_ + "/fail\" ] && exit 3\nexit 0\n");
    write_program("lpr", "/bin/cat > /dev/null; : > \"" + bin_ + "/lpr.ran\"\n");
  }
  void write_program(const std::string& name, const std::string& body) const {
    const std::string path = bin_ + "/" + name;
    // The temporary stream is closed at the end of this statement, so the script is completely
    // written before it is made executable.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
  }
  // Reads back one argument per line, so a title with spaces stays a single element; an argument
  // containing a line break would come back as two.
  std::vector<std::string> lp_arguments() const {
    std::ifstream in(bin_ + "/lp.arguments");
    std::vector<std::string> arguments;
    for (std::string line; std::getline(in, line);) arguments.push_back(line);
    return arguments;
  }
  std::string bin_;
};

TEST_F(PrintQueue, SendsThePdfToLpWithItsQueueTitleAndPaper) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> lp_gets;
    std::string says;
  };
  // A queue name reaches lp as one argument, exactly as typed.
  const std::string odd_queue = "office; touch " + dir_.file("pwned");
  // Without a queue name there is no -d, and without --paper no -o. The last case gives its
  // options in the other order, yet lp still gets the queue first.
  const Case cases[] = {
      {{"--lp"},
       {"-t", "INVENTORY LISTING 12-20-2026"},
       "sent report 2 (INVENTORY LISTING 12-20-2026), 3 pages to the "
       "default print queue\n"},
      {{"--lp", "OFFICE", "--paper", "letter"},
       {"-d", "OFFICE", "-t", "INVENTORY LISTING 12-20-2026", "-o", "media=letter"},
       "sent report 2 (INVENTORY LISTING 12-20-2026), 3 pages to the print queue OFFICE\n"},
      {{"--paper", "a4", "--lp", odd_queue},
       {"-d", odd_queue, "-t", "INVENTORY LISTING 12-20-2026", "-o", "media=a4"},
       "sent report 2 (INVENTORY LISTING 12-20-2026), 3 pages to the print queue " + odd_queue + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.back());
    std::vector<std::string> arguments{"print", dir_.path(), "2"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Outcome run = invprint(arguments, &bin_);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.says);
    EXPECT_EQ(lp_arguments(), c.lp_gets);
    const Outcome pages = run_program({"pdfinfo", bin_ + "/lp.input"});
    EXPECT_THAT(pages.out, HasSubstr("Pages:           3\n"));
  }
  EXPECT_FALSE(dir_.exists("pwned"));
  EXPECT_FALSE(dir_.exists("bin/lpr.ran"));
}

TEST_F(PrintQueue, SaysWhenLpFails) {
  dir_.write("bin/fail", "");
  const Outcome run = invprint({"print", dir_.path(), "all", "--lp"}, &bin_);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "invprint: Report 3 is incomplete: PRINTER.TXT ends after line 17 of its page 2.\n"
            "invprint: lp failed (exit status 3); it may not have printed 3 reports, 6 pages\n");
  EXPECT_EQ(run.out, "");
}

TEST_F(PrintQueue, WithoutLpSendsNothingAnywhere) {
  // Leaves lpr as the one program on PATH, so the test would notice if invprint turned to it
  // instead; an lp installed on the machine isn't found either.
  fs::remove(bin_ + "/lp");
  const Outcome run = invprint({"print", dir_.path(), "--lp"}, &bin_);
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("invprint: there is no lp command here, so nothing was printed"));
  EXPECT_FALSE(dir_.exists("bin/lpr.ran"));
}

}  // namespace
}  // namespace inv::test
