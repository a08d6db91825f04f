// The tax settings file under several stations at once: two processes
// change one report flag each, thousands of times, while a third reads the
// file as fast as it can. No read may find the file missing, empty or torn,
// no write may fail, and neither station may undo the other's flag.
#include <gtest/gtest.h>

#include <string>

#include "app/program.h"
#include "data/settings.h"
#include "data/settings_files.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/scripted.h"
#include "support/child_process.h"
#include "support/scenario.h"

namespace inv::data {
namespace {

constexpr int kChangesPerStation = 1000;

bool is_settings_line(const std::string& bytes) {
  return bytes.size() == 15 && bytes.substr(0, 8) == " 0.0650 " && (bytes[8] == 'Y' || bytes[8] == 'N') &&
         bytes.substr(9, 2) == "  " && (bytes[11] == 'Y' || bytes[11] == 'N') && bytes.substr(12) == " \r\n";
}

// One station: sets its flag to Y and to N, again and again. Before each
// change the file must still hold the value this station set last, since
// no other station touches this flag. What went wrong is counted into a
// file of the directory: "undone U failed F".
int change_flag_repeatedly(const test::WorkDir& dir, bool purchases, test::ChildProcess::Link& link) {
  platform::DirectoryFiles files(dir.path());
  platform::ScriptedBackend backend;
  app::Program program(backend, files, dir.connect());
  Session& session = program.session();
  session.forms.init_form_engine();
  read_tax_settings(session);
  link.signal();
  link.wait();
  const std::size_t column = purchases ? 8 : 11;
  char last = 'N';
  int undone = 0, failed = 0;
  for (int i = 0; i < kChangesPerStation; ++i) {
    const char next = last == 'N' ? 'Y' : 'N';
    const std::string bytes = dir.read(kTaxSettingsFile);
    if (bytes.size() <= column || bytes[column] != last) ++undone;
    try {
      if (purchases) {
        set_purchases_report_printed(session, next);
      } else {
        set_sales_report_printed(session, next);
      }
    } catch (const platform::Failure&) {
      ++failed;
    }
    last = next;
  }
  dir.write(purchases ? "purchases-station" : "sales-station",
            "undone " + std::to_string(undone) + " failed " + std::to_string(failed));
  return 0;
}

TEST(SettingsStations, TwoWritersAndAReaderNeverTearOrUndoEachOther) {
  test::WorkDir dir;
  dir.write(kTaxSettingsFile, " 0.0650 N  N \r\n");
  test::ChildProcess purchases_station(
      [&](test::ChildProcess::Link& link) { return change_flag_repeatedly(dir, true, link); });
  test::ChildProcess sales_station(
      [&](test::ChildProcess::Link& link) { return change_flag_repeatedly(dir, false, link); });
  ASSERT_TRUE(purchases_station.wait_for_signal());
  ASSERT_TRUE(sales_station.wait_for_signal());
  purchases_station.release();
  sales_station.release();

  // The reader reads as the program does: the file, or the setting through
  // a store of its own.
  platform::DirectoryFiles files(dir.path());
  const auto store = dir.connect();
  const auto read_now = [&]() -> platform::FileRead {
    if (!store->keeps_settings()) return files.read(kTaxSettingsFile);
    std::optional<std::string> text;
    store->read_setting(kTaxSettingsFile, text);
    return text ? platform::FileRead{.bytes = *text} : platform::FileRead{.failure = platform::kFileNotFound};
  };
  int reads = 0, bad_reads = 0;
  std::string bad;
  // The reader goes on until both stations are done.
  while (!purchases_station.ended() || !sales_station.ended()) {
    const platform::FileRead read = read_now();
    ++reads;
    if (read.failure != platform::kNone || !is_settings_line(read.bytes)) {
      if (bad_reads++ == 0)
        bad =
            read.failure != platform::kNone ? "failure " + std::to_string(platform::number(read.failure)) : read.bytes;
    }
  }
  EXPECT_EQ(bad_reads, 0) << "of " << reads << " reads; the first: \"" << bad << "\"";
  EXPECT_GT(reads, 1000);
  ASSERT_TRUE(purchases_station.succeeded());
  ASSERT_TRUE(sales_station.succeeded());
  // Flags found undone before a change, and changes whose write failed.
  EXPECT_EQ(dir.read("purchases-station"), "undone 0 failed 0");
  EXPECT_EQ(dir.read("sales-station"), "undone 0 failed 0");
  // Both ended on the value they set last.
  const char last = kChangesPerStation % 2 == 0 ? 'N' : 'Y';
  EXPECT_EQ(dir.read(kTaxSettingsFile), std::string(" 0.0650 ") + last + "  " + last + " \r\n");
}

}  // namespace
}  // namespace inv::data
