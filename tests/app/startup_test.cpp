// Start-up and exit: the opening of the data files in their order, the
// message for each one that cannot be opened, the ledger made for a
// directory that has none, and choice 7.
#include <gtest/gtest.h>

#include "support/scenario.h"

namespace inv::test {
namespace {

struct MissingFile {
  const char* name;
  const char* message;  // at row 23, column 20
};

class StartupWithMissingFile : public ::testing::TestWithParam<MissingFile> {};

TEST_P(StartupWithMissingFile, ShowsItsMessageAndEndsAtOnce) {
  WorkDir dir;
  dir.remove_data_file(GetParam().name);
  Scenario scenario(dir);
  EXPECT_EQ(scenario.run(), 1);
  EXPECT_FALSE(scenario.script_ended()) << "the program must not wait for a key";
  const std::string message = GetParam().message;
  EXPECT_EQ(scenario.text_at(23, 20, static_cast<int>(message.size())), message);
  EXPECT_EQ(scenario.screen().cursor_row(), 24) << "the message is followed by a line end";
  EXPECT_EQ(scenario.screen().cursor_column(), 1);
}

INSTANTIATE_TEST_SUITE_P(LaterFiles, StartupWithMissingFile,
                         ::testing::Values(MissingFile{"MQINVSAL.DAT", "   SALES FILE NOT FOUND!      "},
                                           MissingFile{"MQINVPUR.DAT", "   PURCHASES FILE NOT FOUND!  "},
                                           MissingFile{"MQINVSPL.DAT", "  SUPPLIER FILE NOT FOUND!"}));

// The item master comes first; without it the message box waits for Enter.
TEST(Startup, MissingItemMasterShowsTheMessageBoxAndEndsAfterEnter) {
  WorkDir dir;
  dir.remove_data_file("MQINVMAS.DAT");
  Scenario scenario(dir);
  bool box_seen = false;
  scenario.keys().check([&](const platform::Video& video) {
    box_seen = screen_text(video, 21, 25, 31) == " BTRIEVE FILE NOT FOUND!       " &&
               screen_text(video, 22, 25, 30) == " Press  ENTER  to continue... ";
    // Nothing else is on the screen: it was cleared first.
    EXPECT_EQ(video.row_text(1), std::string(80, ' '));
  });
  scenario.press(keys::kEnter);
  EXPECT_EQ(scenario.run(), 1);
  EXPECT_TRUE(box_seen);
  EXPECT_FALSE(scenario.script_ended());
  EXPECT_EQ(scenario.beeps(), 1) << "the message box beeps when it opens";
  // For the line after the terminal: the file, and why it would not open.
  EXPECT_EQ(scenario.exit_detail(),
            dir.store().on_database()
                ? "MQINVMAS.DAT: no such data file in schema " + dir.store().schema().location().schema
                : dir.file("MQINVMAS.DAT") + ": No such file or directory");
}

// The settings come before the data files: without the tax settings file the
// rate is asked for, and the price factors written, even when the item master
// then turns out to be missing.
TEST(Startup, SettingsAreSettledBeforeTheDataFilesAreOpened) {
  WorkDir dir;
  dir.remove("MQINVTAS.DAT");
  dir.remove("MQINVPCT.DAT");
  dir.remove_data_file("MQINVMAS.DAT");
  Scenario scenario(dir);
  bool tax_screen_first = false;
  scenario.keys().check([&](const platform::Video& video) {
    tax_screen_first =
        video.cursor_row() == 14 && video.cursor_column() == 43 && !screen_shows(video, "BTRIEVE FILE NOT FOUND!");
  });
  scenario.enter("6");
  std::string boxed;
  scenario.keys().check([&](const platform::Video& video) { boxed = screen_text(video, 21, 26, 23); });
  scenario.press(keys::kEnter);
  EXPECT_EQ(scenario.run(), 1);
  EXPECT_FALSE(scenario.script_ended());
  EXPECT_TRUE(tax_screen_first);
  EXPECT_EQ(boxed, "BTRIEVE FILE NOT FOUND!");
  EXPECT_EQ(dir.read("MQINVTAS.DAT"), " 0.0600 N  N \r\n");
  EXPECT_EQ(dir.read("MQINVPCT.DAT"), " 1.1000  0.9000\r\n");
}

// Files that are not the program's data files do not open, and are left as they were.
TEST(SqliteStartup, ItemMasterThatIsNotADataFileIsRefusedAndLeftAlone) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"a text file", "ITEM NUMBER,DESCRIPTION\r\nA1,BOLTS\r\n"},
      {"an empty file", ""},
      {"a truncated database", std::string("SQLite format 3\0", 16) + std::string(84, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkDir dir;
    dir.write("MQINVMAS.DAT", c.bytes);
    Scenario scenario(dir);
    scenario.press(keys::kEnter);
    EXPECT_EQ(scenario.run(), 1);
    EXPECT_EQ(scenario.text_at(21, 26, 23), "BTRIEVE FILE NOT FOUND!");
    EXPECT_EQ(scenario.exit_detail(), dir.file("MQINVMAS.DAT") + ": not a data file");
    EXPECT_EQ(dir.read("MQINVMAS.DAT"), c.bytes);
  }
}

TEST(Startup, AnotherDataFileInPlaceOfTheItemMasterIsRefused) {
  WorkDir dir;
  // A supplier file has the wrong record length for an item master.
  dir.remove_data_file("MQINVMAS.DAT");
  ASSERT_EQ(dir.connect()->create("MQINVMAS.DAT", data::definition_of<data::SupplierRecord>()), recman::kOk);
  Scenario scenario(dir);
  scenario.press(keys::kEnter);
  EXPECT_EQ(scenario.run(), 1);
  EXPECT_EQ(scenario.text_at(21, 26, 23), "BTRIEVE FILE NOT FOUND!");
  EXPECT_EQ(scenario.exit_detail(), "MQINVMAS.DAT: records of another length");
}

// A directory made before the ledger existed gets an empty one at start-up,
// and the program runs on; the four files are left as they were.
TEST(Startup, ADirectoryWithoutALedgerGetsAnEmptyOne) {
  WorkDir dir;
  dir.remove_data_file("MQINVLED.DAT");
  insert_records(dir, std::vector{item("A1")});
  const auto items = read_raw_records(dir, "MQINVMAS.DAT");
  Scenario scenario(dir);
  scenario.enter("7");
  EXPECT_EQ(scenario.run(), 0);
  ASSERT_TRUE(dir.has_data_file("MQINVLED.DAT"));
  EXPECT_TRUE(read_records<data::LedgerRecord>(dir).empty());
  EXPECT_EQ(read_raw_records(dir, "MQINVMAS.DAT"), items);
}

// A ledger that is there but not one is never replaced: the program stops.
TEST(SqliteStartup, ALedgerThatIsNotADataFileStopsTheProgramAndIsLeftAlone) {
  WorkDir dir;
  dir.write("MQINVLED.DAT", "not a ledger\r\n");
  Scenario scenario(dir);
  EXPECT_EQ(scenario.run(), 1);
  EXPECT_FALSE(scenario.script_ended());
  EXPECT_EQ(scenario.text_at(23, 20, 30), "   LEDGER FILE NOT FOUND!     ");
  EXPECT_EQ(dir.read("MQINVLED.DAT"), "not a ledger\r\n");
}

TEST(Exit, ChoiceSevenClearsTheScreenAndEnds) {
  WorkDir dir;
  Scenario scenario(dir);
  scenario.enter("7");
  EXPECT_EQ(scenario.run(), 0);
  EXPECT_FALSE(scenario.script_ended());
  for (int row = 1; row <= platform::kRows; ++row) {
    EXPECT_EQ(scenario.row(row), std::string(80, ' ')) << "row " << row;
  }
  EXPECT_EQ(scenario.screen().attr_at(1, 1), platform::attribute(7, 0));
  // The files were closed in order: they open again at once.
  Scenario again(dir);
  again.enter("7");
  EXPECT_EQ(again.run(), 0);
}

}  // namespace
}  // namespace inv::test
