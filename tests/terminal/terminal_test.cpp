// The program in a real terminal (tmux): what it shows, how keys reach it,
// and the terminal it leaves behind.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "support/scenario.h"
#include "support/tmux.h"

namespace inv::test {
namespace {

std::string repeat(std::string_view text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

bool shows_row(const std::vector<std::string>& screen, const std::string& row) {
  for (const auto& line : screen) {
    if (line == row) return true;
  }
  return false;
}

TEST(TmuxHarness, RunsTypesReadsAndReportsTheExit) {
  WorkDir dir({.data_files = false, .screens = false, .settings = false});
  dir.write("note.txt", "in the directory\n");
  Tmux tmux("stty size; echo \"TERM=$TERM\"; cat note.txt; read line; echo \"got:$line\"; exit 3", dir.path(),
            {.term = "screen"});
  ASSERT_TRUE(tmux.wait_for_text("in the directory"));
  EXPECT_EQ(tmux.row(1), "25 80");
  EXPECT_EQ(tmux.row(2), "TERM=screen");
  EXPECT_FALSE(tmux.exited());
  EXPECT_EQ(tmux.exit_status(), std::nullopt);
  tmux.send_text("a b;");
  tmux.send_keys({"Enter"});
  EXPECT_TRUE(tmux.wait_for_text("got:a b;"));
  EXPECT_EQ(tmux.wait_for_exit(), 3);
  EXPECT_EQ(tmux.row(5), "got:a b;") << "the screen stays after the exit";
  EXPECT_EQ(tmux.screen().size(), 25u);
}

TEST(TmuxHarness, SendsBytesAndNamedKeysAsTheTerminalWould) {
  WorkDir dir({.data_files = false, .screens = false, .settings = false});
  Tmux tmux("stty raw -echo; head -c 11 | od -An -tx1; stty sane; sleep 30", dir.path());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tmux.send_bytes("\033[1;5H");
  tmux.send_keys({"Up", "BSpace", "Tab"});
  ASSERT_TRUE(tmux.wait_for_text("1b 5b 31 3b 35 48 1b"));
  EXPECT_NE(tmux.row(1).find("1b 5b 31 3b 35 48 1b"), std::string::npos) << tmux.row(1);
  EXPECT_NE(tmux.row(1).find("7f 09"), std::string::npos) << tmux.row(1);
}

// Without the item master the program shows its message on a cleared
// screen, waits for Enter, then ends with status 1, leaving the message
// readable on the terminal it gives back in order.
TEST(ProgramInTerminal, MissingItemMasterEndsTheProgramWithTheTerminalRestored) {
  const std::string flags = "icanon|echo|isig|iexten|icrnl|ixon|opost";
  const std::string command = std::string("'") + INVENTORY_BINARY +
                              "'; status=$?; echo \"exit=$status\"; "
                              "stty -a | tr -s ' ;' '\\n\\n' | grep -xE -e '-?(" +
                              flags + ")' | tr '\\n' ' '; echo; read line; exit $status";
  const std::string top = repeat(" ", 23) + "╔" + repeat("═", 31) + "╗";
  const std::string message = repeat(" ", 23) + "║ BTRIEVE FILE NOT FOUND!       ║";
  const std::string press = repeat(" ", 23) + "║ Press  ENTER  to continue...  ║";
  const std::string pressed = repeat(" ", 23) + "║ Press  ENTER  to continue... x║";
  const std::string bottom = repeat(" ", 23) + "╚" + repeat("═", 31) + "╝";

  for (const char* term : {"xterm-256color", "screen"}) {
    SCOPED_TRACE(term);
    WorkDir dir({.data_files = false});
    Tmux tmux(command, dir.path(), {.term = term});
    ASSERT_TRUE(tmux.wait_for_text("BTRIEVE FILE NOT FOUND!"));
    std::vector<std::string> screen = tmux.screen();
    for (int row = 1; row <= 25; ++row) {
      const std::string expected = row == 20 ? top : row == 21 ? message : row == 22 ? press : row == 23 ? bottom : "";
      EXPECT_EQ(screen[row - 1], expected) << "row " << row;
    }
    EXPECT_EQ(tmux.format("#{alternate_on}"), "1");
    EXPECT_EQ(tmux.format("#{cursor_flag} #{cursor_y} #{cursor_x}"), "1 21 54") << "cursor on the answer field";

    // Keys the answer field drops or starts again on: were any of them read
    // as the characters of its sequence, the one-character field would be
    // full and refuse the x.
    tmux.send_keys({"Up", "Home", "F1", "C-Left", "PPage", "Escape"});
    tmux.send_bytes("\033[[A\033[7^\033OE");
    tmux.send_text("x");
    EXPECT_TRUE(tmux.wait_for_text("continue... x║")) << tmux.row(22);

    tmux.send_keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for_text("exit=1"));
    screen = tmux.screen();
    EXPECT_EQ(tmux.format("#{alternate_on}"), "0") << "back on the main screen";
    EXPECT_EQ(tmux.format("#{cursor_flag}"), "1") << "cursor shown";
    EXPECT_TRUE(shows_row(screen, top));
    EXPECT_TRUE(shows_row(screen, message));
    EXPECT_TRUE(shows_row(screen, pressed));
    EXPECT_TRUE(shows_row(screen, bottom));
    // The shell prints the modes just after the status line: wait for them.
    std::string mode_line;
    wait_until([&] {
      const std::vector<std::string> now = tmux.screen();
      for (std::size_t i = 0; i + 1 < now.size(); ++i) {
        if (now[i] == "exit=1") mode_line = now[i + 1];
      }
      return !mode_line.empty();
    });
    std::set<std::string> modes;
    std::istringstream words(mode_line);
    for (std::string word; words >> word;) modes.insert(word);
    EXPECT_EQ(modes, (std::set<std::string>{"icanon", "echo", "isig", "iexten", "icrnl", "ixon", "opost"}))
        << mode_line;

    tmux.send_keys({"Enter"});
    EXPECT_EQ(tmux.wait_for_exit(), 1);
  }
}

}  // namespace
}  // namespace inv::test
