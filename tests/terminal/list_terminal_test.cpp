// The F1 list in a real terminal, under two terminal types: opened on the
// item number, narrowed by words, moved with the arrows, and the item
// chosen with Enter then looked up; Esc puts the screen back.
#include <gtest/gtest.h>

#include <string>

#include "support/scenario.h"
#include "support/tmux.h"

namespace inv::test {
namespace {

class ListInTerminal : public ::testing::TestWithParam<const char*> {};

TEST_P(ListInTerminal, ItemChosenByWordsIsLookedUp) {
  WorkDir dir;
  insert_records<data::ItemRecord>(dir, {item("HNG-1", "BRASS HINGE 2 IN"), item("HNG-2", "STEEL HINGE 3 IN"),
                                         item("HNG-3", "STEEL HINGE 4 IN"), item("SCR-1", "WOOD SCREW #8")});
  Tmux tmux(std::string("'") + INVENTORY_BINARY + "'; echo \"exit=$?\"; read line", dir.path(), {.term = GetParam()});
  ASSERT_TRUE(tmux.wait_for_text("MAIN MENU"));
  ASSERT_TRUE(tmux.enter("3", "INVENTORY MENU"));
  ASSERT_TRUE(tmux.enter("1", "ITEM ENTRIES"));
  const std::vector<std::string> form = tmux.screen();

  tmux.send_text("s");
  tmux.send_keys({"F1"});
  ASSERT_TRUE(tmux.wait_for_text("By number"));
  EXPECT_NE(tmux.row(3).find(" ITEMS "), std::string::npos) << tmux.row(3);
  // The bar starts at what the field holds; the page is filled from before.
  EXPECT_EQ(tmux.text_at(7, 3, 5), "HNG-1");
  EXPECT_EQ(tmux.text_at(10, 3, 27), "SCR-1         WOOD SCREW #8") << tmux.row(10);
  EXPECT_NE(tmux.row(25).find("F1 = Find by words"), std::string::npos) << tmux.row(25);
  tmux.send_keys({"Escape"});
  ASSERT_TRUE(wait_until([&] { return tmux.row(3) == form[2]; })) << "the screen beneath comes back";
  EXPECT_EQ(tmux.text_at(12, 43, 12), "S           ");

  tmux.send_keys({"F1"});
  ASSERT_TRUE(tmux.wait_for_text("By number"));
  tmux.send_keys({"F1"});
  ASSERT_TRUE(tmux.wait_for_text("By words"));
  tmux.send_text("hinge steel");
  ASSERT_TRUE(wait_until([&] { return tmux.text_at(9, 3, 5) == "     "; })) << tmux.row(9);
  EXPECT_EQ(tmux.text_at(7, 3, 5), "HNG-2");
  EXPECT_EQ(tmux.text_at(8, 3, 5), "HNG-3");
  tmux.send_keys({"Down", "Enter"});
  ASSERT_TRUE(wait_until([&] { return tmux.text_at(12, 43, 12) == "HNG-3       "; })) << tmux.row(12);
  tmux.send_keys({"Enter"});
  ASSERT_TRUE(tmux.wait_for_text("INVENTORY ITEM CHANGES"));
  EXPECT_NE(tmux.row(6).find("STEEL HINGE 4 IN"), std::string::npos) << tmux.row(6);

  tmux.send_keys({"Escape"});
  ASSERT_TRUE(tmux.wait_for_text("INVENTORY MENU"));
  ASSERT_TRUE(tmux.enter("9", "MAIN MENU"));
  EXPECT_TRUE(tmux.enter("7", "exit=0"));
}

INSTANTIATE_TEST_SUITE_P(Terminals, ListInTerminal, ::testing::Values("xterm-256color", "screen"),
                         [](const auto& test) { return std::string(test.param) == "screen" ? "Screen" : "Xterm"; });

}  // namespace
}  // namespace inv::test
