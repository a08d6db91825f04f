// Clearing the printer file: what it held moves whole to printed/, and a
// report being printed at a station is never cut in two.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "invprint/invprint_support.h"
#include "invprint/printer_directory.h"
#include "platform/printer.h"
#include "support/scenario.h"

namespace inv::test {
namespace {

using namespace std::chrono_literals;
using invprint::Cleared;
namespace fs = std::filesystem;

// Enough for the tests that call the clear directly. Those that run the whole program use the
// default folder instead.
const WorkDir::Options kJustAFolder{.data_files = false, .screens = false, .settings = false};

// std::tm counts years from 1900 and months from 0, so December 2026 is stored as 126 and 11. An
// isdst of -1 lets mktime work out whether summer time applies on that date.
std::chrono::system_clock::time_point local_time(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// Every clear in these tests gets this same moment. That makes the archive names predictable and
// lets two clears fall within one second.
const auto kNow = local_time(2026, 12, 20, 10, 30, 5);

// The callback only ever sets the flag to true, so the caller must start it at false. It tells a
// clear that found the printer held from one that went straight through.
Cleared clear(const WorkDir& dir, std::chrono::milliseconds wait, bool* waited = nullptr) {
  return invprint::clear_printer_file(dir.path(), kNow, wait, [waited] {
    if (waited != nullptr) *waited = true;
  });
}

std::vector<std::string> archived(const WorkDir& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir.file("printed"))) return names;
  for (const auto& entry : fs::directory_iterator(dir.file("printed"))) names.push_back(entry.path().filename());
  // Directory order is unspecified, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<invprint::PrintedReport> reports_in(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return invprint::index_reports(in, fs::file_size(path));
}

TEST(ClearPrinterFile, MovesWhatPrinterTxtHeldAndLeavesItEmpty) {
  WorkDir dir(kJustAFolder);
  EXPECT_EQ(clear(dir, 0ms).outcome, Cleared::Outcome::kNothingPrinted) << "without a PRINTER.TXT";
  // With nothing to move, not even the archive folder may be created.
  EXPECT_FALSE(dir.exists("printed"));

  const std::string first = printer_bytes(report_lines("SALES REPORT", "12-20-2026", 2));
  dir.write("PRINTER.TXT", first);
  bool waited = false;
  Cleared cleared = clear(dir, 0ms, &waited);
  EXPECT_EQ(cleared.outcome, Cleared::Outcome::kMoved);
  EXPECT_FALSE(waited);
  EXPECT_EQ(cleared.archive, dir.file("printed/2026-12-20-103005.TXT"));
  EXPECT_EQ(dir.read("printed/2026-12-20-103005.TXT"), first);
  // The file must be there again after the move, empty, rather than just gone.
  EXPECT_TRUE(dir.exists("PRINTER.TXT"));
  EXPECT_EQ(dir.read("PRINTER.TXT"), "");

  EXPECT_EQ(clear(dir, 0ms).outcome, Cleared::Outcome::kNothingPrinted) << "an empty PRINTER.TXT";
  // A second clear within the same second takes a name of its own.
  const std::string second = printer_bytes(report_lines("PURCHASES REPORT", "12-20-2026", 1));
  dir.write("PRINTER.TXT", second);
  cleared = clear(dir, 0ms);
  EXPECT_EQ(cleared.archive, dir.file("printed/2026-12-20-103005-2.TXT"));
  EXPECT_EQ(dir.read("printed/2026-12-20-103005-2.TXT"), second);
  EXPECT_EQ(dir.read("printed/2026-12-20-103005.TXT"), first);
  // The second archive sorts first because '-' comes before '.' in character order.
  EXPECT_EQ(archived(dir), (std::vector<std::string>{"2026-12-20-103005-2.TXT", "2026-12-20-103005.TXT"}));
}

TEST(ClearPrinterFile, RefusesWhileAStationPrintsAndWaitsForItsReportToEnd) {
  WorkDir dir(kJustAFolder);
  const auto pages = report_lines("INVENTORY LISTING", "12-20-2026", 2);
  // A page is 66 lines, so the report is split exactly at its page boundary.
  const std::vector<std::string> first_page(pages.begin(), pages.begin() + 66),
      second_page(pages.begin() + 66, pages.end());
  dir.write("PRINTER.TXT", printer_bytes(first_page));

  // A station in the middle of its report.
  platform::DirectoryFiles station_files(dir.path());
  // The shared lock is what marks a station as printing. While it is held, the clear must leave
  // PRINTER.TXT alone.
  auto station = station_files.try_lock(platform::kPrinterLockFile, platform::LockMode::kShared);
  ASSERT_NE(station, nullptr);
  bool waited = false;
  EXPECT_EQ(clear(dir, 50ms, &waited).outcome, Cleared::Outcome::kBusy);
  EXPECT_TRUE(waited);
  EXPECT_EQ(dir.read("PRINTER.TXT"), printer_bytes(first_page));
  EXPECT_FALSE(dir.exists("printed"));

  // The station prints its last page and lets go while the clear waits.
  std::thread finishing([&] {
    std::this_thread::sleep_for(100ms);
    // The last page is appended before the lock is released. In the other order the clear could
    // slip in between and archive half a report.
    station_files.append(platform::kPrinterFile, printer_bytes(second_page));
    station.reset();
  });
  // Ten seconds is only an upper limit: the clear should go ahead soon after the lock is released,
  // about 100 ms in.
  const Cleared cleared = clear(dir, 10s);
  // Joined before the next ASSERT, which returns from the test on failure. Destroying a thread
  // that is still joinable would end the whole test program.
  finishing.join();
  ASSERT_EQ(cleared.outcome, Cleared::Outcome::kMoved);
  const auto moved = reports_in(cleared.archive);
  // One complete report of two pages proves that the clear waited. Moving too early would have
  // archived the first page alone.
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_TRUE(moved[0].complete());
  EXPECT_EQ(moved[0].pages(), 2u);
}

// The directory's files, clearing PRINTER.TXT each time the program writes
// to it, as an operator might in the middle of a report.
class ClearingFiles : public platform::FileSystem {
 public:
  explicit ClearingFiles(const WorkDir& dir) : dir_(dir), real_(dir.path()) {}
  std::vector<Cleared::Outcome> outcomes;

  platform::FileRead read(const std::string& name) override { return real_.read(name); }
  void replace(const std::string& name, std::string_view contents) override { real_.replace(name, contents); }
  void append(const std::string& name, std::string_view bytes) override {
    real_.append(name, bytes);
    // The attempt is made on the thread that is printing, right after its bytes are written. It
    // must not wait, because the report cannot release its lock until this call returns.
    if (name == platform::kPrinterFile) outcomes.push_back(clear(dir_, 0ms).outcome);
  }
  std::string path(const std::string& name) const override { return real_.path(name); }
  std::unique_ptr<platform::FileLock> try_lock(const std::string& name, platform::LockMode mode) override {
    // Locks are taken in the real directory, so the clear, which works from the same path, meets
    // the lock the report holds.
    return real_.try_lock(name, mode);
  }

 private:
  const WorkDir& dir_;
  platform::DirectoryFiles real_;
};

// Items enough for a listing of three pages.
void stock_three_pages(const WorkDir& dir) {
  std::vector<data::ItemRecord> items;
  // Thirty items, ITEM-10 to ITEM-39. Two-digit numbers keep their text order the same as their
  // numeric order.
  for (int number = 10; number < 40; ++number) items.push_back(item("ITEM-" + std::to_string(number)));
  insert_records(dir, items);
}

void print_listing(Scenario& scenario) {
  scenario.enter("3").enter("7").press(keys::kEnter).press(keys::kEnter);
  scenario.enter("9").enter("7");
  EXPECT_EQ(scenario.run(), 0);
}

TEST(ClearDuringAReport, NeverCutsTheReportInTwo) {
  WorkDir dir;
  stock_three_pages(dir);
  ClearingFiles files(dir);
  Scenario scenario(files, dir);
  print_listing(scenario);
  // Every page was written while the report held the printer.
  EXPECT_EQ(files.outcomes, std::vector<Cleared::Outcome>(3, Cleared::Outcome::kBusy));
  EXPECT_FALSE(dir.exists("printed"));

  // The same clear succeeds without waiting once the program has ended, so it was the report that
  // held it off.
  ASSERT_EQ(clear(dir, 0ms).outcome, Cleared::Outcome::kMoved);
  const auto moved = reports_in(dir.file("printed/2026-12-20-103005.TXT"));
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].title, "INVENTORY LISTING");
  EXPECT_EQ(moved[0].pages(), 3u);
  EXPECT_TRUE(moved[0].complete());
}

TEST(ClearDuringAReport, AReportWaitsWhilePrinterTxtIsBeingMoved) {
  WorkDir dir;
  stock_three_pages(dir);
  platform::DirectoryFiles files(dir.path());
  // Plays the part of a clear in progress: an exclusive lock keeps the report from starting to
  // print.
  auto moving = files.try_lock(platform::kPrinterLockFile, platform::LockMode::kExclusive);
  ASSERT_NE(moving, nullptr);
  std::atomic<bool> printed_while_moving{false};
  std::thread mover([&] {
    std::this_thread::sleep_for(200ms);
    // Looked at before the lock is released, since the report may create the file at any moment
    // after that. Finding it here would mean the report had not waited.
    printed_while_moving = dir.exists("PRINTER.TXT");
    moving.reset();
  });
  Scenario scenario(dir);
  print_listing(scenario);
  // After the join the flag has its final value and the lock is certainly released.
  mover.join();
  EXPECT_FALSE(printed_while_moving);
  const auto reports = reports_in(dir.file("PRINTER.TXT"));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].complete());
  EXPECT_EQ(reports[0].pages(), 3u);
}

}  // namespace
}  // namespace inv::test
