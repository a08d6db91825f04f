// Item entries in a real terminal: an item typed into the new-item form
// through tmux is saved, and looking it up again shows its values on the
// change form.
#include <gtest/gtest.h>

#include <string>

#include "support/scenario.h"
#include "support/tmux.h"

namespace inv::test {
namespace {

bool row_has(const Tmux& tmux, int row, std::string_view text) { return tmux.row(row).find(text) != std::string::npos; }

TEST(ItemEntriesInTerminal, NewItemIsSavedAndShownAgainForChanges) {
  WorkDir dir;
  Tmux tmux(std::string("'") + INVENTORY_BINARY + "'; echo \"exit=$?\"; read line", dir.path());
  ASSERT_TRUE(tmux.wait_for_text("MAIN MENU"));
  tmux.send_text("3");
  tmux.send_keys({"Enter"});
  ASSERT_TRUE(tmux.wait_for_text("INVENTORY MENU"));
  tmux.send_text("1");
  tmux.send_keys({"Enter"});
  ASSERT_TRUE(tmux.wait_for_text("ITEM ENTRIES"));
  tmux.send_text("tm-7");  // the picture makes capitals of it
  tmux.send_keys({"Enter"});
  ASSERT_TRUE(tmux.wait_for_text("NEW INVENTORY ITEM"));
  for (const char* value : {"terminal widget", "ea", "12", "3.5"}) {
    tmux.send_text(value);
    tmux.send_keys({"Enter"});
  }
  // The price, typed last, is saved with F10 straight from its field.
  tmux.send_text("4.25");
  tmux.send_keys({"F10"});
  ASSERT_TRUE(tmux.wait_for_text("ITEM ENTRIES")) << "the item-number form comes back after the save";

  tmux.send_text("TM-7");
  tmux.send_keys({"Enter"});
  ASSERT_TRUE(tmux.wait_for_text("INVENTORY ITEM CHANGES"));
  EXPECT_TRUE(row_has(tmux, 4, "Item No.  TM-7")) << tmux.row(4);
  EXPECT_TRUE(row_has(tmux, 6, "TERMINAL WIDGET")) << tmux.row(6);
  EXPECT_TRUE(row_has(tmux, 6, "ea")) << tmux.row(6);
  EXPECT_TRUE(row_has(tmux, 8, "12.00")) << tmux.row(8);
  EXPECT_TRUE(row_has(tmux, 8, "3.500")) << tmux.row(8);
  EXPECT_TRUE(row_has(tmux, 8, "4.250")) << tmux.row(8);
  // The cursor waits on the description (row 6, column 16; tmux counts from 0).
  EXPECT_EQ(tmux.format("#{cursor_y} #{cursor_x}"), "5 15");

  // Esc to the inventory menu, 9 to the main menu, 7 to leave.
  tmux.send_keys({"Escape"});
  ASSERT_TRUE(tmux.wait_for_text("INVENTORY MENU"));
  tmux.send_text("9");
  tmux.send_keys({"Enter"});
  ASSERT_TRUE(tmux.wait_for_text("MAIN MENU"));
  tmux.send_text("7");
  tmux.send_keys({"Enter"});
  ASSERT_TRUE(tmux.wait_for_text("exit=0"));

  const auto items = read_records<data::ItemRecord>(dir);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].item_no, "TM-7        ");
  EXPECT_EQ(items[0].description, data::fit("TERMINAL WIDGET", 25));
  EXPECT_EQ(items[0].unit, "ea ");
  EXPECT_DOUBLE_EQ(items[0].on_hand, 12);
  EXPECT_DOUBLE_EQ(items[0].unit_cost, 3.5);
  EXPECT_DOUBLE_EQ(items[0].price, 4.25);
}

}  // namespace
}  // namespace inv::test
