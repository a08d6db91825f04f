// The real program in a real terminal: the keys of each terminal type reach
// a form as the right key codes, a start-up failure stays readable, and the
// terminal is restored at the end.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "support/scenario.h"
#include "support/tmux.h"

namespace inv::test {
namespace {

std::string program_then_status() { return std::string("'") + INVENTORY_BINARY + "'; echo \"exit=$?\"; read line"; }

class KeysInTerminal : public ::testing::TestWithParam<const char*> {};

TEST_P(KeysInTerminal, MoveBetweenTheFieldsOfTheItemForm) {
  WorkDir dir;
  data::ItemRecord widget = item("W1", "WIDGET");
  insert_records(dir, std::vector{widget});
  Tmux tmux(program_then_status(), dir.path(), {.term = GetParam()});
  ASSERT_TRUE(tmux.wait_for_text("MAIN MENU"));
  tmux.send_text("3");
  tmux.send_keys({"Enter"});
  ASSERT_TRUE(tmux.wait_for_text("INVENTORY MENU"));
  tmux.send_text("1");
  tmux.send_keys({"Enter"});
  ASSERT_TRUE(tmux.wait_for_text("ITEM ENTRIES"));
  tmux.send_text("w1");
  tmux.send_keys({"Enter"});
  ASSERT_TRUE(tmux.wait_for_text("INVENTORY ITEM CHANGES"));
  ASSERT_TRUE(tmux.cursor_reaches(6, 16)) << "the description, after the display-only number";

  struct Step {
    const char* key;
    int row, column;  // where it leads
  };
  const Step steps[] = {
      {"End", 6, 22},     // after the last character of WIDGET
      {"Home", 6, 16},    //
      {"Right", 6, 17},   // inside the field
      {"Left", 6, 16},    //
      {"Down", 8, 16},    // on hand, below
      {"Tab", 8, 43},     // unit cost
      {"Up", 6, 50},      // unit: the nearer of the two fields above
      {"BTab", 6, 16},    // back to the description
      {"NPage", 8, 16},   // PgDn moves down like Down
      {"PPage", 6, 16},   // and PgUp up
      {"C-End", 21, 67},  // the last field
      {"C-Home", 6, 16},  // the first editable field
      {"BSpace", 6, 16},  // at the first position it leaves for the previous field: there is none
      {"F1", 6, 16},      // F1 edits the same field again
  };
  for (const Step& step : steps) {
    tmux.send_keys({step.key});
    EXPECT_TRUE(tmux.cursor_reaches(step.row, step.column))
        << step.key << " left the cursor at " << ::testing::PrintToString(tmux.cursor());
  }

  // Esc leaves the form for the inventory menu without saving; F8 at the
  // item number too; then the main menu's choice 7.
  tmux.send_keys({"Escape"});
  ASSERT_TRUE(tmux.wait_for_text("INVENTORY MENU"));
  tmux.send_text("9");
  tmux.send_keys({"Enter"});
  ASSERT_TRUE(tmux.wait_for_text("MAIN MENU"));
  tmux.send_text("7");
  tmux.send_keys({"Enter"});
  ASSERT_TRUE(tmux.wait_for_text("exit=0"));
  EXPECT_EQ(tmux.format("#{alternate_on}"), "0") << "the terminal is back on its main screen";
  EXPECT_EQ(tmux.format("#{cursor_flag}"), "1") << "the cursor is visible again";
  EXPECT_EQ(read_records<data::ItemRecord>(dir).at(0).description, data::fit("WIDGET", 25));
}

TEST_P(KeysInTerminal, MissingSupplierFileLeavesItsMessageReadable) {
  WorkDir dir;
  dir.remove("MQINVSPL.DAT");
  Tmux tmux(program_then_status(), dir.path(), {.term = GetParam()});
  ASSERT_TRUE(tmux.wait_for_text("exit=1"));
  bool found = false, reason = false;
  for (const std::string& row : tmux.screen()) {
    // Row 23's text, from column 20 on.
    if (row.rfind(std::string(19, ' ') + "  SUPPLIER FILE NOT FOUND!", 0) == 0) found = true;
    // Below it, once the terminal is given back: the file and why.
    if (found && row == "MQINVSPL.DAT: No such file or directory") reason = true;
  }
  EXPECT_TRUE(found) << "screen:\n" << ::testing::PrintToString(tmux.screen());
  EXPECT_TRUE(reason) << "screen:\n" << ::testing::PrintToString(tmux.screen());
  EXPECT_EQ(tmux.format("#{alternate_on}"), "0");
  EXPECT_TRUE(read_records<data::ItemRecord>(dir).empty()) << "the files that did open are intact";
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeysInTerminal, ::testing::Values("xterm-256color", "screen", "linux"),
                         [](const auto& param_info) {
                           std::string name = param_info.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace inv::test
