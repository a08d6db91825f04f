// The period processing menu: how it is drawn, where each choice leads, and
// the beep for a choice that does not exist.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "period/period_test_support.h"

namespace inv::test {
namespace {

using platform::Key;

// Google Test puts the returned text into the test's full name, so each case of a suite needs its
// own name made of letters and digits.
template <class Case>
std::string case_name(const testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

// What the program shows when it waits for a key.
std::string place(const platform::Video& video) {
  // The first match wins. The title alone does not make the period menu: the cursor must also
  // stand in its choice field, or the later checks decide.
  if (screen_shows(video, "PERIOD PROCESSING MENU") && video.cursor_row() == 21 && video.cursor_column() == 42) {
    return "period menu";
  }
  // The main menu is told by its cursor position alone, three texts being left for the screens
  // that wait elsewhere.
  if (video.cursor_row() == 20 && video.cursor_column() == 42) return "main menu";
  if (screen_shows(video, "INVENTORY ITEMS TO PRINT")) return "item range";
  if (screen_shows(video, "RESET PERIOD")) return "period reset";
  if (screen_shows(video, "RESET HISTORY")) return "history reset";
  return "elsewhere";
}

// Notes where the program stands each time it waits for the next key.
class Walk {
 public:
  // Only a reference is kept, so the scenario must outlive the walk.
  explicit Walk(Scenario& scenario) : scenario_(scenario) {}
  // The note is queued before the typing, so it records the screen that receives the keys and not
  // the one they lead to.
  Walk& then(const std::string& typed, const Key& key = keys::kEnter) {
    note();
    scenario_.type(typed);
    scenario_.press(key);
    return *this;
  }
  Walk& last() {
    note();
    return *this;
  }
  // Empty until the scenario has run, because the notes are taken while the program waits for its
  // keys.
  std::vector<std::string> seen() const { return *seen_; }

 private:
  void note() {
    // The check holds its own share of the list instead of a pointer to the walk, so it stays
    // valid whatever becomes of the walk.
    scenario_.keys().check([seen = seen_](const platform::Video& video) { seen->push_back(place(video)); });
  }
  Scenario& scenario_;
  std::shared_ptr<std::vector<std::string>> seen_ = std::make_shared<std::vector<std::string>>();
};

TEST(PeriodMenu, IsDrawnAsOneWindowWithItsChoices) {
  WorkDir dir;
  Scenario scenario(dir);
  scenario.enter("6");
  scenario.keys().check([](const platform::Video& video) {
    struct Text {
      int row, column;
      const char* text;
      int foreground;
    };
    // Row, column, text and foreground colour; the background is 0 throughout.
    const Text texts[] = {{5, 28, "PERIOD PROCESSING MENU", 6}, {8, 29, "1.  Sales Report", 3},
                          {9, 29, "2.  Purchases Report", 3},   {10, 29, "3.  Usage Report", 3},
                          {11, 29, "4.  Last Cost Report", 3},  {12, 29, "5.  Total Sales Report", 3},
                          {14, 29, "6.  Reset Period", 3},      {16, 29, "7.  Reset History", 3},
                          {18, 29, "8.  Main Menu", 3},         {21, 33, "Choice:", 2}};
    for (const Text& t : texts) {
      const std::string text = t.text;
      // Exactly as many characters as the text has are read, so what follows it on the row is not
      // compared.
      EXPECT_EQ(screen_text(video, t.row, t.column, static_cast<int>(text.size())), text);
      EXPECT_EQ(video.attr_at(t.row, t.column), platform::attribute(t.foreground, 0)) << text;
    }
    // The title window and the choices window share row 6.
    EXPECT_EQ(video.char_at(4, 26), 0xC9);
    // The frame spans rows 4 to 20 and columns 26 to 52; row 6 has codes of its own because the
    // two windows join there.
    EXPECT_EQ(video.char_at(4, 52), 0xBB);
    EXPECT_EQ(video.char_at(6, 26), 0xCC);
    EXPECT_EQ(video.char_at(6, 52), 0xB9);
    EXPECT_EQ(video.char_at(20, 26), 0xC8);
    EXPECT_EQ(video.char_at(20, 52), 0xBC);
    EXPECT_EQ(video.attr_at(20, 26), platform::attribute(3, 0));
    // Nothing else: the rest of the screen is clear.
    EXPECT_EQ(video.row_text(1), std::string(80, ' '));
    EXPECT_EQ(video.row_text(23), std::string(80, ' '));
    // place() relies on this same cursor position to recognise the menu.
    EXPECT_EQ(video.cursor_row(), 21);
    EXPECT_EQ(video.cursor_column(), 42);
  });
  // Queued after the check, so the menu is still on the screen when it is examined.
  leave_period_menu(scenario);
  EXPECT_EQ(scenario.run(), 0);
}

struct RefusedCase {
  const char* name;
  std::string typed;
};

class PeriodMenuRefusal : public testing::TestWithParam<RefusedCase> {};

TEST_P(PeriodMenuRefusal, BeepsAndAsksAgain) {
  WorkDir dir;
  Scenario scenario(dir);
  Walk walk(scenario);
  // 6 opens the period menu, the refused entry leaves it open, 8 goes back to the main menu and 7
  // ends the program.
  walk.then("6").then(GetParam().typed).then("8").then("7");
  EXPECT_EQ(scenario.run(), 0);
  EXPECT_EQ(walk.seen(), (std::vector<std::string>{"main menu", "period menu", "period menu", "main menu"}));
  // For the letter, this one beep has to cover both the x and the Enter after it.
  EXPECT_EQ(scenario.beeps(), 1);
}

INSTANTIATE_TEST_SUITE_P(Refusals, PeriodMenuRefusal,
                         testing::Values(RefusedCase{"Nine", "9"}, RefusedCase{"Zero", "0"}, RefusedCase{"Point", "."},
                                         RefusedCase{"Minus", "-"}, RefusedCase{"EnterAlone", ""},
                                         // Letters cannot be typed into the field: Enter alone remains.
                                         RefusedCase{"Letter", "x"}),
                         case_name<RefusedCase>);

TEST(PeriodMenu, RefusalsRepeatUntilAChoiceOfTheMenu) {
  WorkDir dir;
  Scenario scenario(dir);
  Walk walk(scenario);
  walk.then("6").then("9").then("0").then("").then("8").then("7");
  EXPECT_EQ(scenario.run(), 0);
  // The menu is seen once on opening and once after each of the three refusals, four times in all.
  EXPECT_EQ(walk.seen(), (std::vector<std::string>{"main menu", "period menu", "period menu", "period menu",
                                                   "period menu", "main menu"}));
  EXPECT_EQ(scenario.beeps(), 3);
}

struct ChoiceCase {
  // leads_to must be one of the texts that place() returns.
  const char* name;
  const char* choice;
  std::string leads_to;
  Key leave;  // the key that leaves what the choice led to
};

class PeriodMenuChoice : public testing::TestWithParam<ChoiceCase> {};

// Every report and reset returns to the menu, drawn anew.
TEST_P(PeriodMenuChoice, LeadsToItsFeatureAndBack) {
  const ChoiceCase& c = GetParam();
  WorkDir dir;
  // A report needs at least one record to get as far as asking for the item range.
  insert_records(dir, std::vector<data::ItemRecord>{item("A")});
  Scenario scenario(dir);
  Walk walk(scenario);
  // Nothing is typed at the third stop: the leave key alone is pressed, after the place has been
  // noted.
  walk.then("6").then(c.choice).then("", c.leave).then("8").then("7");
  EXPECT_EQ(scenario.run(), 0);
  EXPECT_EQ(walk.seen(),
            (std::vector<std::string>{"main menu", "period menu", c.leads_to, "period menu", "main menu"}));
  EXPECT_EQ(scenario.beeps(), 0);
  // Leaving at the range question must not send even a header to the printer.
  EXPECT_TRUE(dir.printed_lines().empty());
}

// The reports are left with different function keys, so F4, F8 and F10 are all tried at the range
// question.
INSTANTIATE_TEST_SUITE_P(Choices, PeriodMenuChoice,
                         testing::Values(ChoiceCase{"SalesReport", "1", "item range", keys::kF10},
                                         ChoiceCase{"PurchasesReport", "2", "item range", keys::kF10},
                                         ChoiceCase{"UsageReport", "3", "item range", keys::kF4},
                                         ChoiceCase{"LastCostReport", "4", "item range", keys::kF8},
                                         ChoiceCase{"TotalSalesReport", "5", "item range", keys::kF10},
                                         ChoiceCase{"PeriodReset", "6", "period reset", keys::kEnter},
                                         ChoiceCase{"HistoryReset", "7", "history reset", keys::kEnter}),
                         case_name<ChoiceCase>);

}  // namespace
}  // namespace inv::test
