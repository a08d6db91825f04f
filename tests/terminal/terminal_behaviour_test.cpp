// The program in a real terminal (tmux) as a person's terminal treats it:
// too small at the start, resized in the middle of a form, Esc pressed alone
// next to the escape sequences of the function and arrow keys, and ended by
// SIGTERM or SIGHUP. Each under the key sequences of two terminal types.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "support/scenario.h"
#include "support/tmux.h"

namespace inv::test {
namespace {

using namespace std::chrono_literals;

const char* const kTerminals[] = {"xterm-256color", "screen"};

std::string program() { return std::string("'") + INVENTORY_BINARY + "'"; }

// The main menu, with its choice field showing 0 and the cursor in it.
bool at_main_menu(const Tmux& tmux) {
  return tmux.wait_for_text("MAIN MENU") && wait_until([&] {
           return tmux.text_at(20, 42, 2) == " 0" && tmux.cursor() == std::pair{20, 42};
         });
}

void choose(Tmux& tmux, const char* choice) {
  tmux.send_text(choice);
  tmux.send_keys({"Enter"});
}

TEST(TerminalBehaviour, TooSmallAtTheStartShowsTheNoticeUntilResized) {
  for (const char* term : kTerminals) {
    SCOPED_TRACE(term);
    WorkDir dir;
    Tmux tmux(program(), dir.path(), {.term = term, .columns = 60, .rows = 20});
    ASSERT_TRUE(tmux.wait_for_text("Please make the terminal at least 80 x 25"));
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(tmux.wait_for_text("MAIN MENU", 0ms)) << "nothing of the program in a terminal too small";

    tmux.resize(79, 25);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(tmux.wait_for_text("Please make the terminal at least 80 x 25", 0ms)) << "one column short";
    tmux.resize(80, 25);
    ASSERT_TRUE(at_main_menu(tmux));
    EXPECT_EQ(tmux.row(25), "") << "the notice is gone";
    choose(tmux, "7");
    EXPECT_EQ(tmux.wait_for_exit(), 0);
  }
}

// A resize in the middle of typing a field: the notice while the terminal
// is too small, then the same screen again, and the typing goes on where it
// was.
TEST(TerminalBehaviour, AResizeDuringAFormRedrawsItAndTheFieldGoesOn) {
  for (const char* term : kTerminals) {
    SCOPED_TRACE(term);
    WorkDir dir;
    Tmux tmux(program(), dir.path(), {.term = term});
    ASSERT_TRUE(at_main_menu(tmux));
    choose(tmux, "3");
    ASSERT_TRUE(tmux.wait_for_text("INVENTORY MENU"));
    choose(tmux, "1");
    ASSERT_TRUE(tmux.wait_for_text("ITEM ENTRIES"));
    tmux.send_text("ab");
    ASSERT_TRUE(wait_until([&] { return tmux.text_at(12, 43, 3) == "AB "; })) << tmux.row(12);
    ASSERT_TRUE(tmux.cursor_reaches(12, 45, 3s));
    const std::vector<std::string> before = tmux.screen();

    tmux.resize(70, 20);
    ASSERT_TRUE(tmux.wait_for_text("Please make the terminal at least 80 x 25"));
    tmux.resize(80, 25);
    EXPECT_TRUE(wait_until([&] { return tmux.screen() == before; })) << "the form as it was";
    EXPECT_TRUE(tmux.cursor_reaches(12, 45, 3s));

    tmux.send_text("c");
    tmux.send_keys({"Enter"});
    ASSERT_TRUE(tmux.wait_for_text("NEW INVENTORY ITEM"));
    EXPECT_TRUE(wait_until([&] { return tmux.text_at(4, 39, 12) == "ABC         "; })) << tmux.row(4);
    tmux.send_keys({"Escape"});
    ASSERT_TRUE(tmux.wait_for_text("INVENTORY MENU"));
    choose(tmux, "9");
    ASSERT_TRUE(at_main_menu(tmux));
    choose(tmux, "7");
    EXPECT_EQ(tmux.wait_for_exit(), 0);
  }
}

// Every function key, the arrows and Esc on the new-item form, whose
// description holds DESC with the cursor after it (row 6, column 20): each
// does what that key does there, so none was taken for another key or for
// the characters of its sequence. Only F10 saves the item.
TEST(TerminalBehaviour, FunctionKeysArrowsAndEscEachDoTheirOwnThing) {
  enum class Ends { kInForm, kItemEntries, kInventoryMenu };
  struct Case {
    const char* key;
    Ends ends;
    int row = 0, column = 0;  // the cursor, when the form goes on
  };
  const Case cases[] = {
      {"F1", Ends::kInForm, 6, 16},  // the same field edited again
      {"Up", Ends::kInForm, 6, 16},  // no field above: the same field again
      {"Down", Ends::kInForm, 8, 16},   {"Left", Ends::kInForm, 6, 19}, {"Right", Ends::kInForm, 6, 21},
      {"F2", Ends::kItemEntries},       {"F3", Ends::kItemEntries},     {"F4", Ends::kItemEntries},
      {"F5", Ends::kItemEntries},       {"F6", Ends::kItemEntries},     {"F7", Ends::kItemEntries},
      {"F8", Ends::kItemEntries},       {"F9", Ends::kItemEntries},     {"F10", Ends::kItemEntries},
      {"Escape", Ends::kInventoryMenu},
  };
  for (const char* term : kTerminals) {
    SCOPED_TRACE(term);
    WorkDir dir;
    Tmux tmux(program(), dir.path(), {.term = term});
    ASSERT_TRUE(at_main_menu(tmux));
    choose(tmux, "3");
    ASSERT_TRUE(tmux.wait_for_text("INVENTORY MENU"));
    choose(tmux, "1");
    int number = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.key);
      ASSERT_TRUE(tmux.wait_for_text("ITEM ENTRIES"));
      ASSERT_TRUE(tmux.cursor_reaches(12, 43, 3s));
      const std::string item_no = "K" + std::to_string(++number);
      choose(tmux, item_no.c_str());
      ASSERT_TRUE(tmux.wait_for_text("NEW INVENTORY ITEM"));
      ASSERT_TRUE(tmux.cursor_reaches(6, 16, 3s));
      tmux.send_text("desc");
      ASSERT_TRUE(tmux.cursor_reaches(6, 20, 3s));
      tmux.send_keys({c.key});
      switch (c.ends) {
        case Ends::kInForm:
          EXPECT_TRUE(tmux.cursor_reaches(c.row, c.column, 3s));
          std::this_thread::sleep_for(100ms);
          EXPECT_TRUE(tmux.wait_for_text("NEW INVENTORY ITEM", 0ms));
          EXPECT_EQ(tmux.text_at(6, 16, 5), "DESC ");
          tmux.send_keys({"Escape"});
          ASSERT_TRUE(tmux.wait_for_text("INVENTORY MENU"));
          choose(tmux, "1");
          break;
        case Ends::kItemEntries:
          EXPECT_TRUE(wait_until([&] { return !tmux.wait_for_text("NEW INVENTORY ITEM", 0ms); }));
          break;
        case Ends::kInventoryMenu:
          EXPECT_TRUE(tmux.wait_for_text("INVENTORY MENU"));
          choose(tmux, "9");
          break;
      }
    }
    ASSERT_TRUE(at_main_menu(tmux));
    choose(tmux, "7");
    ASSERT_EQ(tmux.wait_for_exit(), 0);
    const auto items = read_records<data::ItemRecord>(dir);
    ASSERT_EQ(items.size(), 1u) << "only F10 saves";
    EXPECT_EQ(items[0].item_no, data::fit("K14", 12));
    EXPECT_EQ(items[0].description, data::fit("DESC", 25));
  }
}

// Esc alone is a key of its own once its delay has passed; the same bytes
// at once are F1. At the main menu F1 has the required choice checked, while
// Esc shows the menu again and the letters O and P that follow are refused
// by the choice field.
TEST(TerminalBehaviour, EscAloneIsToldFromTheStartOfASequenceByTime) {
  const std::string message = "Only digits, signs and blanks allowed. Please re-enter.";
  for (const char* term : kTerminals) {
    SCOPED_TRACE(term);
    WorkDir dir;
    Tmux tmux(program(), dir.path(), {.term = term});
    ASSERT_TRUE(at_main_menu(tmux));

    // F1 ends the field without moving on: the required choice is checked.
    tmux.send_bytes("\033OP");
    EXPECT_TRUE(tmux.wait_for_text("Input of value to this field is required")) << tmux.row(25);
    EXPECT_EQ(tmux.cursor(), (std::pair{20, 42}));
    tmux.send_keys({"Escape"});
    ASSERT_TRUE(wait_until([&] { return tmux.row(25).empty(); }));
    ASSERT_TRUE(at_main_menu(tmux));

    tmux.send_bytes("\033");
    // Well past the Esc delay, even on a busy machine.
    std::this_thread::sleep_for(400ms);
    tmux.send_bytes("OP");
    EXPECT_TRUE(tmux.wait_for_text(message)) << "Esc, then O refused by the choice field: " << tmux.row(25);

    // Esc clears the message and shows the menu again; the choice is typed
    // once it has.
    tmux.send_keys({"Escape"});
    ASSERT_TRUE(wait_until([&] { return tmux.row(25).empty(); }));
    ASSERT_TRUE(at_main_menu(tmux));
    choose(tmux, "7");
    EXPECT_EQ(tmux.wait_for_exit(), 0);
  }
}

// SIGTERM or SIGHUP in the middle of a form: the program ends as the signal
// ends it, the terminal's modes are as they were before it started, the
// alternate screen is left, the cursor shows, the shell reads lines again,
// and the data files are sound.
TEST(TerminalBehaviour, TheTerminalIsGivenBackAfterSigtermAndSighup) {
  const int signals[] = {SIGTERM, SIGHUP};
  for (const char* term : kTerminals) {
    for (int signal_number : signals) {
      SCOPED_TRACE(std::string(term) + ", signal " + std::to_string(signal_number));
      WorkDir dir;
      insert_records(dir, std::vector{item("T1")});
      const std::string command = "stty -g > modes.before; sh -c 'echo $$ > inventory.pid; exec \"$0\"' " + program() +
                                  "; echo \"exit=$?\"; stty -g > modes.after; "
                                  "cmp -s modes.before modes.after && echo 'modes as before'; "
                                  "while read line; do echo \"got:$line\"; done";
      Tmux tmux(command, dir.path(), {.term = term});
      ASSERT_TRUE(at_main_menu(tmux));
      choose(tmux, "5");
      ASSERT_TRUE(tmux.wait_for_text("ON ORDER ENTRIES"));
      choose(tmux, "T1");
      ASSERT_TRUE(tmux.cursor_reaches(18, 47, 3s)) << "in the quantity field";
      tmux.send_text("12");
      ASSERT_TRUE(tmux.cursor_reaches(18, 49, 3s)) << "the digits taken in";

      int pid = 0;
      std::ifstream(dir.file("inventory.pid")) >> pid;
      ASSERT_GT(pid, 0);
      ASSERT_EQ(::kill(pid, signal_number), 0);
      ASSERT_TRUE(tmux.wait_for_text("exit=" + std::to_string(128 + signal_number)));
      EXPECT_TRUE(tmux.wait_for_text("modes as before"));
      EXPECT_EQ(tmux.format("#{alternate_on}"), "0");
      EXPECT_EQ(tmux.format("#{cursor_flag}"), "1");
      tmux.send_text("still here");
      tmux.send_keys({"Enter"});
      EXPECT_TRUE(tmux.wait_for_text("got:still here")) << "the shell reads a line with echo";

      const std::string check = std::string("'") + INVDATA_BINARY + "' check '" + dir.path() + "' >/dev/null";
      EXPECT_EQ(std::system(check.c_str()), 0);
      EXPECT_EQ(read_records<data::ItemRecord>(dir).at(0).on_order, 0) << "nothing was saved";
    }
  }
}

}  // namespace
}  // namespace inv::test
