// The period reset and the history reset: their screens, the confirmation,
// exactly which bytes of the item master they change, the reports after
// them, and a failure half-way that must leave every item as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "data/data_files.h"
#include "period/period_test_support.h"
#include "platform/files.h"
#include "recman/record_manager.h"
#include "reports/report_lines.h"

namespace inv::test {
namespace {

template <class Case>
std::string case_name(const testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

// Where the fields of each reset lie in an item record (offset, 8 bytes each).
const std::vector<std::size_t> kPeriodOffsets{79, 87, 95, 103, 134};
const std::vector<std::size_t> kHistoryOffsets{158, 166};

// An item with every figure set, none of them zero.
data::ItemRecord busy_item(std::string item_no, double seed) {
  data::ItemRecord record = item(std::move(item_no), "BUSY ITEM WITH A LONG NAME");
  record.unit = "DOZ";
  record.location = "WAREHOUSE NORTH";
  record.supplier_1 = "S0001";
  record.supplier_2 = "S0002";
  record.supplier_3 = "S0003";
  record.price = seed + 0.5;
  record.unit_cost = seed + 0.25;
  record.minimum = seed + 1;
  record.period_purchases_qty = seed + 2;
  record.period_purchases_cost = seed + 3.125;
  record.period_sales_qty = seed + 4;
  record.period_sales_amount = -(seed + 5.5);  // returns make it negative
  record.on_hand = seed + 6;
  record.period_cost_of_sales = seed + 7.75;
  record.on_order = std::numeric_limits<double>::quiet_NaN();  // its bytes must survive too
  record.last_cost = seed + 8;
  record.to_date_sales_qty = seed + 9;
  record.to_date_sales_amount = seed + 10.5;
  return record;
}

std::vector<data::ItemRecord> busy_items(int count) {
  std::vector<data::ItemRecord> records;
  for (int i = 0; i < count; ++i) records.push_back(busy_item("B" + std::to_string(1000 + i), i));
  return records;
}

// Runs a reset from the period menu with the answer typed at its question.
int run_reset(const WorkDir& dir, const char* choice, const std::string& answer) {
  Scenario scenario(dir);
  scenario.enter("6").enter(choice).enter(answer);
  leave_period_menu(scenario);
  return scenario.run();
}

// Every byte outside the reset fields is as before; the reset fields hold 0.
void expect_only_reset(const std::vector<std::string>& before, const std::vector<std::string>& after,
                       const std::vector<std::size_t>& offsets) {
  ASSERT_EQ(after.size(), before.size());
  const std::string zero(8, '\0');
  for (std::size_t r = 0; r < before.size(); ++r) {
    std::string expected = before[r];
    for (std::size_t offset : offsets) expected.replace(offset, 8, zero);
    EXPECT_EQ(after[r], expected) << "record " << r;
  }
}

// --- The screens ---------------------------------------------------------------

struct ScreenCase {
  const char* name;
  const char* choice;
  int title_column;
  std::string title, line_1, line_2;
};

class ResetScreens : public testing::TestWithParam<ScreenCase> {};

TEST_P(ResetScreens, AskForConfirmation) {
  const ScreenCase& c = GetParam();
  WorkDir dir;
  insert_records(dir, std::vector<data::ItemRecord>{item("A")});
  Scenario scenario(dir);
  scenario.enter("6").type(c.choice).press(keys::kEnter);
  scenario.keys().check([&c](const platform::Video& video) {
    EXPECT_EQ(screen_text(video, 8, c.title_column, static_cast<int>(c.title.size())), c.title);
    EXPECT_EQ(screen_text(video, 11, 20, static_cast<int>(c.line_1.size())), c.line_1);
    EXPECT_EQ(screen_text(video, 12, 20, static_cast<int>(c.line_2.size())), c.line_2);
    EXPECT_EQ(screen_text(video, 14, 20, 31), "Do you wish to continue?  (Y/N)");
    EXPECT_EQ(video.attr_at(8, c.title_column), platform::attribute(2, 0));
    for (int row : {11, 12, 14}) EXPECT_EQ(video.attr_at(row, 20), platform::attribute(2, 0)) << "row " << row;
    // The title window stands alone; the question window joins the text window at row 13.
    EXPECT_EQ(video.char_at(7, 18), 0xC9);
    EXPECT_EQ(video.char_at(9, 61), 0xBC);
    EXPECT_EQ(video.char_at(10, 18), 0xC9);
    EXPECT_EQ(video.char_at(13, 18), 0xCC);
    EXPECT_EQ(video.char_at(13, 61), 0xB9);
    EXPECT_EQ(video.char_at(15, 18), 0xC8);
    EXPECT_EQ(video.attr_at(13, 18), platform::attribute(2, 0));
    EXPECT_EQ(video.cursor_row(), 14);
    EXPECT_EQ(video.cursor_column(), 53);
  });
  scenario.enter("N");
  leave_period_menu(scenario);
  EXPECT_EQ(scenario.run(), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, ResetScreens,
                         testing::Values(ScreenCase{"Period", kPeriodReset, 34, "RESET PERIOD",
                                                    "This option will set purchases and sales",
                                                    "period to date fields to zero."},
                                         ScreenCase{"History", kHistoryReset, 33, "RESET HISTORY",
                                                    "This option will set history sales ", "amounts to zero."}),
                         case_name<ScreenCase>);

// With an empty item master the notice shows and the menu comes back at once.
TEST(Resets, EmptyItemMasterShowsTheNoticeAndReturns) {
  WorkDir dir;
  Scenario scenario(dir);
  scenario.enter("6").enter(kPeriodReset).enter("y");
  const auto menu = std::make_shared<bool>(false);
  scenario.keys().check(
      [menu](const platform::Video& video) { *menu = screen_shows(video, "PERIOD PROCESSING MENU"); });
  leave_period_menu(scenario);
  EXPECT_EQ(scenario.run(), 0);
  EXPECT_TRUE(*menu);
  EXPECT_EQ(scenario.beeps(), 0);
}

// --- What a reset changes --------------------------------------------------------

struct AnswerCase {
  const char* name;
  const char* choice;
  std::string answer;
  bool resets;
};

class ResetAnswers : public testing::TestWithParam<AnswerCase> {};

// A reset leaves one ledger entry for all the items, with no item images.
TEST_P(ResetAnswers, OnlyYesResetsAndThenOnlyTheNamedFields) {
  const AnswerCase& c = GetParam();
  WorkDir dir;
  insert_records(dir, busy_items(5));
  const auto before = read_raw_records(dir, "MQINVMAS.DAT");
  EXPECT_EQ(run_reset(dir, c.choice, c.answer), 0);
  const auto after = read_raw_records(dir, "MQINVMAS.DAT");
  const bool period = std::string(c.choice) == kPeriodReset;
  const auto entries = ledger_entries(dir);
  const std::string backup = period ? "2026-12-20-093000-period" : "2026-12-20-093000-history";
  if (c.resets) {
    expect_only_reset(before, after, period ? kPeriodOffsets : kHistoryOffsets);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, data::fit(period ? "PERIOD RESET" : "HISTORY RESET", 16));
    EXPECT_EQ(entries[0].item_no, data::fit("", 12));
    EXPECT_EQ(entries[0].sequence, data::sequence_text(1));
    EXPECT_EQ(entries[0].reference, data::fit(backup, 30));
    EXPECT_EQ(item_bytes(entries[0].before), item_bytes({}));
    EXPECT_EQ(item_bytes(entries[0].after), item_bytes({}));
    // The backup taken before it holds the items as they were, and the settings.
    EXPECT_EQ(std::filesystem::directory_iterator(dir.file("backups"))->path().filename(), backup);
    const std::string folder = dir.file("backups/" + backup);
    EXPECT_EQ(read_raw_records_at(folder, "MQINVMAS.DAT"), before);
    EXPECT_EQ(dir.read("backups/" + backup + "/MQINVTAS.DAT"), dir.read("MQINVTAS.DAT"));
    EXPECT_EQ(dir.read("backups/" + backup + "/MQINVPCT.DAT"), dir.read("MQINVPCT.DAT"));
  } else {
    EXPECT_EQ(after, before);
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(dir.exists("backups"));
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, ResetAnswers,
                         testing::Values(AnswerCase{"PeriodCapitalY", kPeriodReset, "Y", true},
                                         AnswerCase{"PeriodSmallY", kPeriodReset, "y", true},
                                         AnswerCase{"PeriodN", kPeriodReset, "N", false},
                                         AnswerCase{"PeriodEnterAlone", kPeriodReset, "", false},
                                         AnswerCase{"PeriodBlank", kPeriodReset, " ", false},
                                         AnswerCase{"PeriodOtherLetter", kPeriodReset, "j", false},
                                         AnswerCase{"HistoryCapitalY", kHistoryReset, "Y", true},
                                         AnswerCase{"HistorySmallY", kHistoryReset, "y", true},
                                         AnswerCase{"HistorySmallN", kHistoryReset, "n", false},
                                         AnswerCase{"HistoryEnterAlone", kHistoryReset, "", false}),
                         case_name<AnswerCase>);

// Each reset keeps the newest twelve of its own backups; backups of the
// other reset and those taken by hand are never removed.
TEST(Resets, TheLastTwelveBackupsOfEachResetAreKept) {
  WorkDir dir;
  insert_records(dir, busy_items(2));
  std::filesystem::create_directories(dir.file("backups/2026-01-01-000000"));
  for (int n = 0; n < 14; ++n) ASSERT_EQ(run_reset(dir, kPeriodReset, "Y"), 0);
  ASSERT_EQ(run_reset(dir, kHistoryReset, "Y"), 0);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("backups"))) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {"2026-01-01-000000", "2026-12-20-093000-history"};
  for (int n = 3; n <= 14; ++n) expected.push_back("2026-12-20-093000-period-" + std::to_string(n));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  // Each entry names its own backup.
  const auto entries = ledger_entries(dir);
  ASSERT_EQ(entries.size(), 15u);
  EXPECT_EQ(entries[0].reference, data::fit("2026-12-20-093000-period", 30));
  EXPECT_EQ(entries[13].reference, data::fit("2026-12-20-093000-period-14", 30));
}

TEST(Resets, ASecondResetChangesNothing) {
  WorkDir dir;
  insert_records(dir, busy_items(3));
  EXPECT_EQ(run_reset(dir, kPeriodReset, "Y"), 0);
  const auto once = read_raw_records(dir, "MQINVMAS.DAT");
  EXPECT_EQ(run_reset(dir, kPeriodReset, "Y"), 0);
  EXPECT_EQ(read_raw_records(dir, "MQINVMAS.DAT"), once);
}

// --- The reports after a reset ---------------------------------------------------

TEST(Resets, AfterAPeriodResetThePeriodReportsListNothing) {
  WorkDir dir;
  insert_records(dir, busy_items(4));
  Scenario scenario(dir);
  scenario.enter("6");
  script_report(scenario, kLastCostReport);
  scenario.enter(kPeriodReset).enter("Y");
  for (const char* report : {kSalesReport, kPurchasesReport, kUsageReport, kLastCostReport}) {
    script_report(scenario, report);
  }
  leave_period_menu(scenario);
  ASSERT_EQ(scenario.run(), 0);

  const auto pages = pages_of(dir.printed_lines());
  ASSERT_EQ(pages.size(), 5u);
  struct Empty {
    std::size_t page;
    std::string totals;
  };
  const Empty empties[] = {
      {1, Line(78).at(18, "PERIOD SALES TOTALS").ending(62, "0.00").ending(78, "0.00")},
      {2, Line(78).at(18, "PERIOD PURCHASES").ending(78, "0.00")},
      {3, Line(77).at(17, "TOTALS").ending(55, "0.00").ending(66, "0.00").ending(77, "0.00")},
  };
  for (const Empty& empty : empties) {
    const auto& page = pages[empty.page];
    // The header (8 lines, 7 for the purchases report), an empty line, the totals.
    const std::size_t header = empty.page == 2 ? 7 : 8;
    EXPECT_EQ(page[header], "") << "page " << empty.page + 1;
    EXPECT_EQ(page[header + 1], empty.totals) << "page " << empty.page + 1;
    EXPECT_EQ(count_per_page(page, "B1")[0], 0) << "page " << empty.page + 1;
  }
  // The stock at last cost does not depend on the period figures.
  EXPECT_EQ(pages[4], pages[0]);
  EXPECT_EQ(count_per_page(pages[0], "B1")[0], 4);
}

TEST(Resets, AfterAHistoryResetTheTotalSalesAreThePeriodSales) {
  WorkDir dir;
  data::ItemRecord record = with_period("H1", {.sales_qty = 3, .sales_amount = 45.5});
  record.to_date_sales_qty = 100;
  record.to_date_sales_amount = 999;
  insert_records(dir, std::vector<data::ItemRecord>{record});
  Scenario scenario(dir);
  scenario.enter("6").enter(kHistoryReset).enter("Y");
  script_report(scenario, kTotalSalesReport);
  leave_period_menu(scenario);
  ASSERT_EQ(scenario.run(), 0);
  const auto lines = dir.printed_lines();
  ASSERT_EQ(lines.size(), 66u);
  EXPECT_EQ(lines[7], Line(78).at(1, "H1").at(15, "PERIOD ITEM").at(43, "EA").ending(62, "3.00").ending(78, "45.50"));
  EXPECT_EQ(lines[10], Line(78).at(18, "SALES TOTALS TO DATE").ending(62, "3.00").ending(78, "45.50"));
}

// --- A failure half-way ------------------------------------------------------------

// The item master is larger than the files may grow in the child, so that
// its copy in the backup runs out of room.
constexpr rlim_t kFileSizeLimit = 64 * 1024;

// A backup that cannot be taken stops the reset with its message: not one
// item is reset, no entry is made, nothing is left in backups/, and the
// program goes on. The files are sound afterwards: a reset that can take
// its backup goes through.
TEST(Resets, ABackupThatFailsStopsTheResetAndLeavesEveryItemAsItWas) {
  struct Case {
    const char* name;
    bool disk_full;  // else a file stands where the backups folder would be
  };
  for (const Case& c : {Case{"disk full", true}, Case{"no folder for backups", false}}) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    insert_records(dir, busy_items(3000));
    if (!dir.store().on_database()) {
      ASSERT_GT(std::filesystem::file_size(dir.file("MQINVMAS.DAT")), 4 * kFileSizeLimit);
    }
    if (!c.disk_full) dir.write("backups", "in the way\n");
    const auto before = read_raw_records(dir, "MQINVMAS.DAT");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.disk_full) {
        ::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit then fails with EFBIG
        const rlimit limit{kFileSizeLimit, kFileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      Scenario scenario(dir);
      scenario.enter("6").enter(kPeriodReset).enter("Y");
      bool message = false;
      scenario.keys().check(
          [&](const platform::Video& video) { message = screen_shows(video, "NO BACKUP, ITEMS NOT RESET!"); });
      scenario.enter();
      bool menu = false;
      scenario.keys().check([&](const platform::Video& video) { menu = screen_shows(video, "PERIOD PROCESSING"); });
      leave_period_menu(scenario);
      const int status = scenario.run();
      ::_exit(status == 0 && message && menu ? 0 : 3);
    }
    int wait_status = 0;
    ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
    ASSERT_TRUE(WIFEXITED(wait_status));
    EXPECT_EQ(WEXITSTATUS(wait_status), 0) << "no message, or not back at the menu";
    EXPECT_EQ(read_raw_records(dir, "MQINVMAS.DAT"), before) << "items changed by the stopped reset";
    EXPECT_TRUE(ledger_entries(dir).empty());
    if (c.disk_full) {
      EXPECT_TRUE(std::filesystem::is_empty(dir.file("backups"))) << "a part of the backup was left";
    } else {
      EXPECT_EQ(dir.read("backups"), "in the way\n");
      dir.remove("backups");
    }
    EXPECT_EQ(run_reset(dir, kPeriodReset, "Y"), 0);
    expect_only_reset(before, read_raw_records(dir, "MQINVMAS.DAT"), kPeriodOffsets);
  }
}

// A record that cannot be read ends the walk: the items before it must not
// stay reset while those after it keep their figures.
TEST(Resets, ARecordThatCannotBeReadUndoesTheReset) {
  WorkDir dir;
  insert_records(dir, busy_items(6));
  // A record of the wrong length in the middle of the file.
  dir.damage_record("MQINVMAS.DAT", "B1003       ", std::string(1, '\0'));
  const auto before = dir.stored_records("MQINVMAS.DAT");
  ASSERT_EQ(before.size(), 6u);

  Scenario scenario(dir);
  scenario.enter("6").enter(kPeriodReset).enter("Y");
  const auto message = std::make_shared<bool>(false);
  scenario.keys().check(
      [message](const platform::Video& video) { *message = screen_shows(video, "ITEMS NOT RESET!"); });
  scenario.enter();
  const auto menu = std::make_shared<bool>(false);
  scenario.keys().check(
      [menu](const platform::Video& video) { *menu = screen_shows(video, "PERIOD PROCESSING MENU"); });
  leave_period_menu(scenario);
  EXPECT_EQ(scenario.run(), 0);
  EXPECT_TRUE(*message);
  EXPECT_TRUE(*menu);
  EXPECT_EQ(dir.stored_records("MQINVMAS.DAT"), before);
  EXPECT_TRUE(ledger_entries(dir).empty());
}

}  // namespace
}  // namespace inv::test
