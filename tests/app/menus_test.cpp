// The main, purchases and inventory menus: which key leads where, and the
// beep for a choice that does not exist.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scenario.h"

namespace inv::test {
namespace {

// Each menu's choice field sits in its own place, and the cursor waits in it.
std::string menu_on_screen(const platform::Video& video) {
  struct Menu {
    const char* name;
    int row, column;
  };
  const Menu menus[] = {{"main", 20, 42}, {"purchases", 18, 42}, {"inventory", 21, 41}, {"sales", 19, 44}};
  for (const Menu& menu : menus) {
    if (video.cursor_row() == menu.row && video.cursor_column() == menu.column) return menu.name;
  }
  return "elsewhere";
}

// Records the menu shown each time the program waits for the next key.
class MenuWalk {
 public:
  explicit MenuWalk(Scenario& scenario) : scenario_(scenario) {}
  // Presses the key once the program waits for it, noting the menu shown then.
  MenuWalk& key(const platform::Key& key) { return typed("", key); }
  MenuWalk& choice(const std::string& digits) { return typed(digits, keys::kEnter); }
  // Types into the choice field and ends the form with the key. Only Enter
  // cuts the number at the cursor, so "01" is the way to choose 1 with F4.
  MenuWalk& typed(const std::string& digits, const platform::Key& key) {
    note();
    scenario_.type(digits);
    scenario_.press(key);
    return *this;
  }
  // The menu shown when the program next waits for a key.
  MenuWalk& last() {
    note();
    return *this;
  }
  const std::vector<std::string>& seen() const { return seen_; }

 private:
  void note() {
    scenario_.keys().check([this](const platform::Video& video) { seen_.push_back(menu_on_screen(video)); });
  }
  Scenario& scenario_;
  std::vector<std::string> seen_;
};

using Menus = std::vector<std::string>;

TEST(MainMenu, EscF4F8AndF10ShowItAgainAndOnlySevenLeaves) {
  WorkDir dir;
  Scenario scenario(dir);
  MenuWalk walk(scenario);
  // With choice 1 typed, none of these keys leads to the purchases menu.
  walk.typed("01", keys::kEsc).typed("01", keys::kF4).typed("01", keys::kF8).typed("01", keys::kF10).choice("7");
  EXPECT_EQ(scenario.run(), 0);
  EXPECT_EQ(walk.seen(), (Menus{"main", "main", "main", "main", "main"}));
  EXPECT_EQ(scenario.beeps(), 0);
}

TEST(MainMenu, ChoicesThatDoNotExistBeepAndShowItAgain) {
  WorkDir dir;
  Scenario scenario(dir);
  MenuWalk walk(scenario);
  walk.choice("8").choice("99").choice("7");
  EXPECT_EQ(scenario.run(), 0);
  EXPECT_EQ(walk.seen(), (Menus{"main", "main", "main"}));
  EXPECT_EQ(scenario.beeps(), 2);
}

TEST(MainMenu, ChoiceZeroIsRefusedByTheRequiredField) {
  WorkDir dir;
  Scenario scenario(dir);
  scenario.press(keys::kEnter);  // the choice stands at 0
  bool refused = false;
  scenario.keys().check([&](const platform::Video& video) {
    refused = screen_shows(video, " Input of value to this field is required ");
  });
  scenario.enter("7");
  EXPECT_EQ(scenario.run(), 0);
  EXPECT_TRUE(refused);
}

TEST(PurchasesMenu, KeysShowItAgainAndFiveGoesBackToTheMainMenu) {
  WorkDir dir;
  Scenario scenario(dir);
  MenuWalk walk(scenario);
  walk.choice("1")
      .typed("05", keys::kEsc)
      .typed("05", keys::kF4)
      .typed("05", keys::kF8)
      .typed("05", keys::kF10)
      .choice("6")
      .choice("99")
      .choice("5")
      .choice("7");
  EXPECT_EQ(scenario.run(), 0);
  EXPECT_EQ(walk.seen(), (Menus{"main", "purchases", "purchases", "purchases", "purchases", "purchases", "purchases",
                                "purchases", "main"}));
  EXPECT_EQ(scenario.beeps(), 2);
}

TEST(InventoryMenu, EscAndF8LeadToTheMainMenuAndF10ShowsItAgain) {
  WorkDir dir;
  Scenario scenario(dir);
  MenuWalk walk(scenario);
  walk.choice("3").key(keys::kEsc).choice("3").key(keys::kF8).choice("3").typed("09", keys::kF10).last();
  scenario.run();
  EXPECT_EQ(walk.seen(), (Menus{"main", "inventory", "main", "inventory", "main", "inventory", "inventory"}));
}

TEST(InventoryMenu, F4ActsOnTheChoiceTyped) {
  WorkDir dir;
  Scenario scenario(dir);
  MenuWalk walk(scenario);
  walk.choice("3");
  walk.last();
  scenario.type("09").press(keys::kF4);
  walk.last();
  scenario.run();
  EXPECT_EQ(walk.seen(), (Menus{"main", "inventory", "main"}));
}

TEST(InventoryMenu, ChoicesThatDoNotExistBeepAndNineLeaves) {
  WorkDir dir;
  Scenario scenario(dir);
  MenuWalk walk(scenario);
  walk.choice("3").choice("10").choice("99").choice("9").last();
  scenario.run();
  EXPECT_EQ(walk.seen(), (Menus{"main", "inventory", "inventory", "inventory", "main"}));
  EXPECT_EQ(scenario.beeps(), 2);
}

}  // namespace
}  // namespace inv::test
