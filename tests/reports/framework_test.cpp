/*
 * Exercises the item-range dialog, the report loop, cancelling, page layout and the report date by
 * calling the framework directly over a temporary item file. A test adds items, queues key presses
 * and screen checks in the order the program will reach them, and then calls the framework, which
 * works through that script. Results are read back from the printer file, the screen, the session
 * and the number of keys left over. The parameterized suites derive from the one fixture, so each
 * case starts with its own empty item master.
 */
#include "reports/framework.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/data_files.h"
#include "data/form_bindings.h"
#include "data/session.h"
#include "forms/engine.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/scripted.h"
#include "recman/record_manager.h"
#include "support/scenario.h"
#include "ui/ui.h"

namespace inv::reports {
namespace {

namespace keys = platform::keys;
using platform::Key;

// The system date goes to the keyboard backend and the start date to the session. They differ by a
// day so that a title or prompt reveals which of the two it was taken from.
constexpr const char* kToday = "12-20-2026";
constexpr const char* kStartDate = "12-19-2026";

// Supplies the test name suffix for the suites below. GoogleTest accepts only letters, digits and
// underscores there, and a name may occur once in a suite.
template <class Case>
std::string case_name(const testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

// Stored item numbers are blank-filled to 12 characters, so an expected value taken from a record
// or a printed item line has to be filled the same way.
std::string twelve(std::string_view item_no) { return data::fit(item_no, 12); }

// A fresh directory with new data files, and a session over it wired as the
// program wires its own, so that the framework runs without the menus.
class ReportTest : public testing::Test {
 protected:
  // Members are built in the order of their declaration, not of this list. settings_ and values_
  // are absent here, but they are declared before bindings_ and so exist when it receives them.
  // Moving a member below one that uses it would break the wiring.
  ReportTest()
      : dir_(test::WorkDir::Options{.screens = false, .settings = false}),
        files_(dir_.path()),
        backend_(kToday),
        machine_(backend_, files_),
        ui_(machine_),
        records_(dir_.connect()),
        data_(records_),
        bindings_(data_, settings_, values_),
        forms_(machine_, bindings_, data::screen_fields),
        session_{machine_, ui_, forms_, data_, settings_, values_, kStartDate, kStartDate} {
    // GoogleTest's fatal assertions cannot be used in a constructor, so a failed open is reported
    // by throwing, and the test body does not run.
    if (data_.open(data_.items) != 0) throw std::runtime_error("item master did not open");
  }
  // The body of a destructor runs before the members are destroyed, so the file is closed while
  // the record manager and the directory still exist.
  ~ReportTest() override { data_.close(data_.items); }

  // Fills the working copy, moves it to the record buffer with store_all() and inserts from there.
  // A nonzero result is a fatal failure, but it leaves this helper only; the calling test goes on.
  void add_item(std::string_view item_no) {
    auto& items = data_.items;
    items.working = test::item(std::string(item_no), "ITEM " + std::string(item_no));
    items.store_all();
    ASSERT_EQ(data_.insert(items), 0) << item_no;
  }
  void add_items(std::initializer_list<std::string_view> numbers) {
    for (std::string_view n : numbers) add_item(n);
  }

  // Each script entry is one key press.
  void press(std::initializer_list<Key> script) {
    // These keys are handed over when the program asks for one. They do not count as waiting keys,
    // so a report that polls for a cancel key does not see them.
    for (const Key& k : script) backend_.press(k);
  }

  std::vector<std::string> printed() const { return dir_.printed_lines(); }

  std::string row(int r) const { return machine_.video().row_text(r); }
  std::string screen_text() const {
    std::string all;
    // Screen rows count from 1, so the loop includes kRows itself.
    for (int r = 1; r <= platform::kRows; ++r) all += row(r) + "\n";
    return all;
  }

  // A report that prints each item's number and an empty line, and the
  // number of items printed as its totals line.
  ItemReport listing(bool cancel_before_record = false, bool dated = false, bool totals = true) {
    // Each item takes exactly two printed lines, and the page arithmetic of the later tests
    // depends on that. The callbacks capture the fixture and count in items_printed_, which this
    // function does not reset.
    ItemReport report;
    report.header = {"LISTING FOR ", false, {"Item No.", "--------"}, dated};
    report.cancel_before_record = cancel_before_record;
    report.print_item = [this](const data::ItemRecord& item, ReportPrinter& printer) {
      printer.print(item.item_no);
      printer.print("");
      ++items_printed_;
    };
    // Without totals the callback stays empty, which the framework accepts as a report that has no
    // totals block.
    if (totals) {
      report.print_totals = [this](ReportPrinter& printer) {
        printer.print("ITEMS " + std::to_string(items_printed_));
      };
    }
    return report;
  }

  // The item lines of a listing: every printed line that names an item.
  std::vector<std::string> listed_items() {
    std::vector<std::string> found;
    for (const std::string& line : printed()) {
      // An item line is recognized by its length: the number is printed with its blanks, so it has
      // 12 characters. "Item No." and "--------" have 8, "ITEMS 3" has 7, and the title and
      // separators are longer than 12.
      if (line.size() == 12 && line != std::string(12, ' ')) found.push_back(line);
    }
    return found;
  }

  test::WorkDir dir_;
  platform::DirectoryFiles files_;
  test::Keyboard backend_;
  platform::Machine machine_;
  ui::Ui ui_;
  recman::RecordManager records_;
  data::DataFiles data_;
  data::Settings settings_;
  data::FormValues values_;
  data::FormBindings bindings_;
  forms::FormEngine forms_;
  data::Session session_;
  // Raised once for each printed item. It lives as long as the fixture, so a test that runs two
  // reports has to clear it in between.
  int items_printed_ = 0;
};

// --- The item-range dialog --------------------------------------------------

struct Refusal {
  const char* name;
  // Inserted before the dialog opens; an empty list leaves the item master empty.
  std::vector<std::string> items;
  std::vector<Key> keys;  // the dialog's keys, and Enter for any message box
  std::string message;    // empty: cancelled without a message
};

class RangeRefusal : public ReportTest, public testing::WithParamInterface<Refusal> {};

// Runs only the range search, not a whole report. A refusal with a message must beep once and show
// its text on row 21; a cancel by key must do neither.
TEST_P(RangeRefusal, PrintsNothingAndSaysWhy) {
  const Refusal& c = GetParam();
  for (const auto& n : c.items) add_item(n);
  for (const Key& k : c.keys) backend_.press(k);

  ItemRange range;
  EXPECT_FALSE(find_item_range(session_, range));
  // All keys being used up shows that the message box waited for its own Enter, and that the
  // dialog did not end before its last key.
  EXPECT_EQ(backend_.keys_left(), 0u);
  if (c.message.empty()) {
    EXPECT_EQ(backend_.beeps(), 0);
  } else {
    EXPECT_EQ(backend_.beeps(), 1);
    EXPECT_NE(row(21).find(c.message), std::string::npos) << screen_text();
  }
  EXPECT_TRUE(printed().empty());
}

const Key kEnter = keys::kEnter;

// In NothingAtOrAfterFirst the typed "A" is a prefix of the stored number, so it does not sort
// after the last item. Filled to a key it becomes "A" and blanks, and a blank (0x20) sorts after
// 0x01, so the search finds nothing. OnlyItemsAfterTheLastDefault works because "{" (0x7B) sorts
// just after "z" (0x7A). FirstAfterLastItem types C and D, which are in sequence, so that the
// later check against the last item B is reached.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RangeRefusal,
    testing::Values(
        Refusal{"EmptyItemMaster", {}, {kEnter}, "NO RECORDS FOUND!"},
        // Get Less or Equal on "zzzzzzzzzzzz" finds nothing when every item sorts after it.
        Refusal{"OnlyItemsAfterTheLastDefault", {"{A"}, {kEnter}, "NO RECORDS FOUND!"},
        Refusal{"F10OnFirst", {"A", "B"}, {keys::kF10}, ""}, Refusal{"F4OnFirst", {"A", "B"}, {keys::kF4}, ""},
        Refusal{"F8OnLast", {"A", "B"}, {kEnter, keys::kF8}, ""},
        // The sequence is checked before the first number against the last item.
        Refusal{"ImproperSequenceAgainstDefault", {"A", "B"}, {"C", kEnter, kEnter, kEnter}, "IMPROPER SEQUENCE!"},
        // Capitals before comparing: b after a, whatever their case.
        Refusal{"ImproperSequenceAfterCapitals", {"A", "B"}, {"b", kEnter, "A", kEnter, kEnter}, "IMPROPER SEQUENCE!"},
        Refusal{"ImproperSequenceBothExist", {"A", "B"}, {"B", kEnter, "A", kEnter, kEnter}, "IMPROPER SEQUENCE!"},
        Refusal{"FirstAfterLastItem", {"A", "B"}, {"C", kEnter, "D", kEnter, kEnter}, "ERROR IN FIRST NUMBER!"},
        // The first number is not after the last item, yet nothing sorts at or
        // after it once it is blank-filled to a key.
        Refusal{"NothingAtOrAfterFirst", {"A\x01"}, {"A", kEnter, kEnter, kEnter}, "NO RECORDS FOUND!"}),
    case_name<Refusal>);

TEST_F(ReportTest, EmptyItemMasterShowsNoDialog) {
  // Queued ahead of the Enter, so it looks at the screen while the program waits for that key.
  backend_.check([](const platform::Video& video) {
    for (int r = 1; r <= platform::kRows; ++r) {
      EXPECT_EQ(video.row_text(r).find("INVENTORY ITEMS TO PRINT"), std::string::npos);
    }
  });
  press({kEnter});
  ItemRange range;
  EXPECT_FALSE(find_item_range(session_, range));
}

TEST_F(ReportTest, DialogShowsTheDefaultsAsStored) {
  // Inserted out of order on purpose: the defaults must be the lowest and highest keys, A1 and
  // ZZ9, not the first and last records added.
  add_items({"B1", "A1", "ZZ9"});
  backend_.check([](const platform::Video& video) {
    // Positions in row_text() count from 0, while attr_at() and char_at() count columns from 1.
    // Index 27 here and column 28 in the next check are the same character.
    EXPECT_EQ(video.row_text(9).substr(27, 24), "INVENTORY ITEMS TO PRINT");
    EXPECT_EQ(video.attr_at(9, 28), platform::attribute(6, 0));
    EXPECT_EQ(video.row_text(12).substr(25, 16), "First Item No.  ");
    EXPECT_EQ(video.row_text(14).substr(25, 16), "Last Item No.   ");
    EXPECT_EQ(video.row_text(12).substr(41, 12), "A1          ");
    EXPECT_EQ(video.row_text(14).substr(41, 12), "ZZ9         ");
    EXPECT_EQ(video.row_text(19).substr(33, 12), "F10 = CANCEL");
    // The three frames join into one window divided at rows 11 and 13.
    EXPECT_EQ(video.char_at(11, 24), 0xC9);
    EXPECT_EQ(video.char_at(13, 24), 0xCC);
    EXPECT_EQ(video.char_at(13, 55), 0xB9);
  });
  press({kEnter, kEnter});
  ItemRange range;
  ASSERT_TRUE(find_item_range(session_, range));
  // Defaults taken over keep their full 12 characters.
  EXPECT_EQ(range.first_item_no, twelve("A1"));
  EXPECT_EQ(range.last_item_no, twelve("ZZ9"));
  // The dialog reads the last item too, so this checks that the record buffer is back on the first
  // item of the range when the search returns.
  EXPECT_EQ(data_.items.record().item_no, twelve("A1"));
}

TEST_F(ReportTest, TypedNumbersAreCapitalsWithoutBlanks) {
  add_items({"AB", "ABC", "ABD", "B"});
  press({"a", "b", "c", kEnter, "a", "b", "d", kEnter});
  ItemRange range;
  ASSERT_TRUE(find_item_range(session_, range));
  // Unlike the defaults, typed numbers come back without blank filling. That difference decides
  // whether an item equal to the typed last number belongs to the range.
  EXPECT_EQ(range.first_item_no, "ABC");
  EXPECT_EQ(range.last_item_no, "ABD");
  // The first item of the range is in the record buffer.
  EXPECT_EQ(data_.items.record().item_no, twelve("ABC"));
}

// --- The range through a report ----------------------------------------------

struct RangeCase {
  const char* name;
  std::vector<std::string> items;
  std::vector<Key> keys;
  // Expected item numbers in key order, written without their blanks.
  std::vector<std::string> listed;
};

class ReportRange : public ReportTest, public testing::WithParamInterface<RangeCase> {};

// Runs a complete report, so the keys are those of the dialog only; the listing is undated and
// asks for nothing more.
TEST_P(ReportRange, ListsTheItemsOfTheRange) {
  const RangeCase& c = GetParam();
  for (const auto& n : c.items) add_item(n);
  for (const Key& k : c.keys) backend_.press(k);
  run_item_report(session_, listing());
  std::vector<std::string> expected;
  for (const auto& n : c.listed) expected.push_back(twelve(n));
  EXPECT_EQ(listed_items(), expected);
  EXPECT_EQ(items_printed_, static_cast<int>(c.listed.size()));
  // The count under the printing notice counts towards the items of the range.
  ASSERT_FALSE(backend_.shown().empty());
  // The first screen recorded must already give the number of items in the range, so they are
  // counted before any is printed. The blanks around the text keep "0 of 3" from matching inside
  // "10 of 30".
  EXPECT_NE(backend_.shown().front().row_text(17).find(" 0 of " + std::to_string(c.listed.size()) + " "),
            std::string::npos)
      << backend_.shown().front().row_text(17);
}

// A typed last number is compared without blanks, so it leaves out the item of the same number.
// With D typed, the stored "D" and its blanks sort after it, and only B and C are listed. With BA
// typed, "B" and its blanks still sort before it, because a blank is lower than "A". A typed first
// number need not exist: ABC starts the list at ABD when ABC is missing.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ReportRange,
    testing::Values(RangeCase{"DefaultsCoverEverything", {"C", "A", "B"}, {kEnter, kEnter}, {"A", "B", "C"}},
                    RangeCase{"LowerCaseFirst", {"AB", "ABC", "ABD"}, {"a", "b", "c", kEnter, kEnter}, {"ABC", "ABD"}},
                    RangeCase{"LowerCaseFirstBetweenItems", {"AB", "ABD"}, {"a", "b", "c", kEnter, kEnter}, {"ABD"}},
                    // "ABC" and nine blanks sorts after the typed ABC.
                    RangeCase{
                        "ShorterLastLeavesItOut", {"ABB", "ABC", "ABD"}, {kEnter, "A", "B", "C", kEnter}, {"ABB"}},
                    RangeCase{"ItemAfterTheDefaultsEndsReport", {"A", "B", "{X"}, {kEnter, kEnter}, {"A", "B"}},
                    RangeCase{"HighBytesSortLast", {"A", "\xC7Z", "B"}, {kEnter, kEnter}, {"A", "B"}},
                    RangeCase{"TypedRangeInTheMiddle", {"A", "B", "C", "D"}, {"B", kEnter, "D", kEnter}, {"B", "C"}},
                    RangeCase{"TypedLastFromTheFirst", {"A", "B", "BA", "C"}, {kEnter, "B", "A", kEnter}, {"A", "B"}}),
    case_name<RangeCase>);

// --- Cancelling while printing -----------------------------------------------

struct CancelCase {
  const char* name;
  // Chooses where the framework looks for the key: before each record is printed, or after an
  // item's lines.
  bool cancel_before_record;
  Key key;
  int polls;  // the checks that find no key before it arrives
  std::vector<std::string> listed;
};

class ReportCancel : public ReportTest, public testing::WithParamInterface<CancelCase> {};

// The two Enters are used up by the dialog, so the key under test can only be met by the checks
// made while printing.
TEST_P(ReportCancel, StopsAtTheCancelKeyOnly) {
  const CancelCase& c = GetParam();
  add_items({"A", "B", "C", "D"});
  press({kEnter, kEnter});
  // With one empty poll and the check after the lines, the poll after A finds nothing and the one
  // after B finds the key, so A and B are printed. With the check before the record, the poll
  // before B finds it and only A is printed.
  backend_.arrive_after_polls(c.key, c.polls);
  run_item_report(session_, listing(c.cancel_before_record));

  std::vector<std::string> expected;
  for (const auto& n : c.listed) expected.push_back(twelve(n));
  EXPECT_EQ(listed_items(), expected);
  EXPECT_EQ(backend_.keys_left(), 0u) << "the key was not read";
  // Totals follow an empty line, also after a cancel, with what was printed.
  const auto lines = printed();
  // A cancelled report still fills its page to 66 lines, even when no item was printed.
  ASSERT_EQ(lines.size(), 66u);
  const std::string totals = "ITEMS " + std::to_string(c.listed.size());
  const auto at = std::find(lines.begin(), lines.end(), totals);
  ASSERT_NE(at, lines.end());
  // The header precedes the totals, so there is a line in front of the one found.
  EXPECT_EQ(*(at - 1), "");
}

// BeforeRecordAtOnce prints no item but still gets its header and the totals line "ITEMS 0". F10
// and Esc are among the dropped keys: F10 cancels the dialog, but it has no such effect once
// printing has begun.
INSTANTIATE_TEST_SUITE_P(Cancels, ReportCancel,
                         testing::Values(
                             // Inventory reports look after each item's lines.
                             CancelCase{"AfterLinesUpperC", false, "C", 1, {"A", "B"}},
                             CancelCase{"AfterLinesLowerC", false, "c", 1, {"A", "B"}},
                             CancelCase{"AfterLinesAtOnce", false, "C", 0, {"A"}},
                             // Period reports look before each record: the one read is not printed.
                             CancelCase{"BeforeRecordUpperC", true, "C", 1, {"A"}},
                             CancelCase{"BeforeRecordLowerC", true, "c", 2, {"A", "B"}},
                             CancelCase{"BeforeRecordAtOnce", true, "c", 0, {}},
                             // Any other key is read and dropped.
                             CancelCase{"OtherKeyDropped", false, "x", 1, {"A", "B", "C", "D"}},
                             CancelCase{"EscDropped", true, keys::kEsc, 0, {"A", "B", "C", "D"}},
                             CancelCase{"F10Dropped", false, keys::kF10, 2, {"A", "B", "C", "D"}}),
                         case_name<CancelCase>);

TEST_F(ReportTest, CancelRequestedReadsNothingWhenNoKeyWaits) {
  press({"C"});  // pressed only when the program asks for a key
  // The C is meant to remain unread, so the backend is told to expect it.
  backend_.expect_leftovers();
  EXPECT_FALSE(cancel_requested(session_));
  // A read would wait for a key and hold up the printing, so the function has to find out that
  // none is waiting without reading.
  EXPECT_EQ(backend_.reads(), 0);
  EXPECT_EQ(backend_.keys_left(), 1u);
}

// Two keys wait. The first call must take x and leave C for the second; emptying the whole buffer
// at once would lose the cancel request.
TEST_F(ReportTest, CancelRequestedReadsExactlyOneKey) {
  backend_.type_ahead("x");
  backend_.type_ahead("C");
  EXPECT_FALSE(cancel_requested(session_));
  EXPECT_EQ(backend_.keys_left(), 1u);
  EXPECT_TRUE(cancel_requested(session_));
  EXPECT_EQ(backend_.keys_left(), 0u);
}

// --- Pages -------------------------------------------------------------------

TEST_F(ReportTest, FirstPageHeaderAndFilledPage) {
  add_items({"A"});
  press({kEnter, kEnter});
  run_item_report(session_, listing());
  const auto lines = printed();
  ASSERT_EQ(lines.size(), 66u);
  const std::vector<std::string> head(lines.begin(), lines.begin() + 12);
  // Indices 0 to 7 are the header, 8 and 9 the item with its empty line. Index 10 is the empty
  // line that the framework itself puts before the totals, since the totals callback prints only
  // "ITEMS 1".
  const std::vector<std::string> expected{"   ",
                                          "",
                                          std::string(78, '='),
                                          std::string("LISTING FOR ") + kStartDate,
                                          "Item No.",
                                          "--------",
                                          std::string(78, '='),
                                          "",
                                          twelve("A"),
                                          "",
                                          "",
                                          "ITEMS 1"};
  EXPECT_EQ(head, expected);
  for (std::size_t i = 12; i < lines.size(); ++i) EXPECT_EQ(lines[i], "") << "line " << i + 1;
}

TEST_F(ReportTest, EmptyLineAfterTitleWhenTheReportHasOne) {
  add_items({"A"});
  press({kEnter, kEnter});
  ItemReport report = listing(false, false, false);
  // The extra line moves everything below the title down by one, so the item stands at index 9
  // instead of 8.
  report.header.empty_line_after_title = true;
  run_item_report(session_, report);
  const auto lines = printed();
  ASSERT_EQ(lines.size(), 66u);
  EXPECT_EQ(lines[3], std::string("LISTING FOR ") + kStartDate);
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "Item No.");
  EXPECT_EQ(lines[9], twelve("A"));
}

// Header 8 lines, 2 lines an item, threshold 60, totals 2 lines.
struct PageCase {
  const char* name;
  int items;
  // A multiple of 66, because the last page is filled as well.
  std::size_t total_lines;
  std::size_t totals_line;  // counted from 1
};

class ReportPages : public ReportTest, public testing::WithParamInterface<PageCase> {};

TEST_P(ReportPages, BreaksAndFillsPages) {
  const PageCase& c = GetParam();
  // Numbers from 100 keep the same number of digits, so key order is the order of insertion.
  for (int i = 0; i < c.items; ++i) add_item("I" + std::to_string(100 + i));
  press({kEnter, kEnter});
  run_item_report(session_, listing());
  const auto lines = printed();
  ASSERT_EQ(lines.size(), c.total_lines);
  EXPECT_EQ(lines[c.totals_line - 1], "ITEMS " + std::to_string(c.items));
  for (std::size_t i = c.totals_line; i < lines.size(); ++i) EXPECT_EQ(lines[i], "") << "line " << i + 1;
  if (c.total_lines > 66) {
    // The later-page header has no title line.
    const std::vector<std::string> later(lines.begin() + 66, lines.begin() + 73);
    const std::vector<std::string> expected{
        "   ", "", std::string(78, '='), "Item No.", "--------", std::string(78, '='), ""};
    EXPECT_EQ(later, expected);
  }
}

// The first two cases lie on either side of the threshold: 60 lines stay on the page, 62 do not.
// If a count equal to the threshold also broke the page, the first case would find its totals on
// page 2.
INSTANTIATE_TEST_SUITE_P(Pages, ReportPages,
                         testing::Values(
                             // 8 + 26 x 2 = 60 (no break), totals to 62: 4 lines fill the page.
                             PageCase{"TotalsAtSixtyTwoFillsFour", 26, 66, 62},
                             // 8 + 27 x 2 = 62 > 60: page break after the 27th item, totals on page 2.
                             PageCase{"BreakAfterThreshold", 27, 132, 66 + 7 + 2},
                             // 64 lines: 2 empty lines complete the page.
                             // Items 28 and 29 follow the later-page header: 66 + 7 + 4 + 2.
                             PageCase{"ItemsAfterBreak", 29, 132, 79}),
                         case_name<PageCase>);

TEST_F(ReportTest, FillPageAddsNothingToAFullPage) {
  // Building a printer prints nothing by itself: the file holds just the 70 lines printed below,
  // without a header.
  ReportPrinter printer(session_, {"T", false, {}, false});
  for (int i = 0; i < 70; ++i) printer.print("x");
  // The counter is already past 66, so there is a negative number of lines to add. The page must
  // be left alone and the counter must not be reset.
  printer.fill_page();
  EXPECT_EQ(printer.line_counter(), 70);
  EXPECT_EQ(printed().size(), 70u);
}

TEST_F(ReportTest, TwoReportsEachStartANewPage) {
  add_items({"A", "B"});
  // Two Enters for each of the two range dialogs.
  press({kEnter, kEnter, kEnter, kEnter});
  run_item_report(session_, listing());
  items_printed_ = 0;
  run_item_report(session_, listing(false, false, false));
  const auto lines = printed();
  ASSERT_EQ(lines.size(), 132u);
  EXPECT_EQ(lines[66], "   ");
  // The second report begins with a full first-page header, title included, unlike the later pages
  // of a single report. Its first item follows the 8 header lines at index 66 + 8 = 74.
  EXPECT_EQ(lines[69], std::string("LISTING FOR ") + kStartDate);
  EXPECT_EQ(lines[74], twelve("A"));
}

TEST_F(ReportTest, PrintingNoticeStaysOnScreen) {
  add_items({"A"});
  press({kEnter, kEnter});
  run_item_report(session_, listing());
  // Read after the report has returned, so the notice must not be cleared at the end.
  EXPECT_EQ(row(12).substr(28, 21), "Printing Report...   ");
  EXPECT_EQ(row(14).substr(28, 21), "Press <C> to Cancel. ");
  EXPECT_EQ(machine_.video().attr_at(12, 29), platform::attribute(6, 0));
  EXPECT_EQ(machine_.video().attr_at(14, 29), platform::attribute(7, 0));
  EXPECT_EQ(machine_.video().char_at(13, 27), 0xCC);
  EXPECT_EQ(machine_.video().char_at(13, 52), 0xB9);
}

// --- The report date ---------------------------------------------------------

struct DateCase {
  const char* name;
  std::vector<Key> keys;
  // Expected both in the session and at the end of the title.
  std::string date;
};

class ReportDate : public ReportTest, public testing::WithParamInterface<DateCase> {};

TEST_P(ReportDate, TitleEndsWithTheAnswer) {
  const DateCase& c = GetParam();
  add_items({"A"});
  press({kEnter, kEnter});
  // The date is asked after the dialog and before the printing notice.
  backend_.check([](const platform::Video& video) {
    // This check is queued after the dialog's two Enters and before the answer, which fixes the
    // order of dialog, date and notice.
    EXPECT_EQ(video.row_text(12).substr(24, 15), "Date of Report:");
    EXPECT_EQ(video.row_text(14).find("Press <C> to Cancel."), std::string::npos);
  });
  for (const Key& k : c.keys) backend_.press(k);
  run_item_report(session_, listing(false, true));
  // The answer replaces the start date that the session held, and the dated title is built from
  // it.
  EXPECT_EQ(session_.report_date, c.date);
  const auto lines = printed();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3], "LISTING FOR " + c.date);
}

// Typing replaces the date offered: "soon" comes back alone, with nothing left of the ten
// characters shown before. The answer is taken as text and need not be a date.
INSTANTIATE_TEST_SUITE_P(Dates, ReportDate,
                         testing::Values(
                             // Enter alone keeps today's date, not the date the program started.
                             DateCase{"EnterKeepsToday", {kEnter}, kToday},
                             DateCase{
                                 "TypedDate", {"1", "2", "-", "3", "1", "-", "1", "9", "8", "7", kEnter}, "12-31-1987"},
                             DateCase{"AnyText", {"s", "o", "o", "n", kEnter}, "soon"}),
                         case_name<DateCase>);

TEST_F(ReportTest, DatePromptIsDrawnAsAWindow) {
  backend_.check([](const platform::Video& video) {
    EXPECT_EQ(video.row_text(12).substr(24, 15), "Date of Report:");
    EXPECT_EQ(video.attr_at(12, 25), platform::attribute(6, 0));
    // The prompt offers the system date although the session's report date still holds the start
    // date.
    EXPECT_EQ(video.row_text(12).substr(41, 10), kToday);
    EXPECT_EQ(video.char_at(11, 21), 0xC9);
    EXPECT_EQ(video.char_at(13, 55), 0xBC);
  });
  press({kEnter});
  ask_report_date(session_);
  EXPECT_EQ(session_.report_date, kToday);
}

TEST_F(ReportTest, UndatedReportIgnoresTheReportDate) {
  add_items({"A"});
  // Differs from both the system date and the start date, so a title built from the wrong field
  // would show it.
  session_.report_date = "01-01-2000";
  press({kEnter, kEnter});
  run_item_report(session_, listing());
  const auto lines = printed();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3], std::string("LISTING FOR ") + kStartDate);
  EXPECT_EQ(backend_.keys_left(), 0u) << "an undated report asked for a date";
}

// The report is dated, yet F10 in the dialog must end it before the date prompt. The unchanged
// report date and the used-up script show that nothing more was asked.
TEST_F(ReportTest, RefusedRangeAsksNoDate) {
  press({keys::kF10});
  add_items({"A"});
  run_item_report(session_, listing(false, true));
  EXPECT_EQ(session_.report_date, kStartDate);
  EXPECT_EQ(backend_.keys_left(), 0u);
  EXPECT_TRUE(printed().empty());
}

}  // namespace
}  // namespace inv::reports
