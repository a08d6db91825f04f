// The small screens of the purchases, sales and supplier features as the
// operator sees them: the number screens of entry and changes, the question
// before processing, the message box over the change forms, and the keys
// that leave a new sale or supplier.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "stock/transaction_scripts.h"
#include "support/scenario.h"

namespace inv::test {
namespace {

constexpr std::uint8_t kBrownOnBlack = platform::attribute(6, 0);
constexpr std::uint8_t kCyanOnBlack = platform::attribute(3, 0);
// A prompt field while it is asked.
constexpr std::uint8_t kAnswerField = platform::attribute(0, 7);

struct Label {
  int row, column;
  std::string text;
  std::uint8_t colors;
};

struct Frame {
  int top, left, width, height;
  std::uint8_t colors;
};

// The four corners and one cell of each side of a frame.
void expect_frame(const platform::Video& video, const Frame& f) {
  const int right = f.left + f.width - 1;
  const int bottom = f.top + f.height - 1;
  const struct {
    int row, column;
    std::uint8_t ch;
  } cells[] = {{f.top, f.left, 0xC9},     {f.top, right, 0xBB},      {bottom, f.left, 0xC8},
               {bottom, right, 0xBC},     {f.top, f.left + 1, 0xCD}, {bottom, right - 1, 0xCD},
               {f.top + 1, f.left, 0xBA}, {bottom - 1, right, 0xBA}};
  for (const auto& cell : cells) {
    SCOPED_TRACE("frame cell row " + std::to_string(cell.row) + " column " + std::to_string(cell.column));
    EXPECT_EQ(video.char_at(cell.row, cell.column), cell.ch);
    EXPECT_EQ(video.attr_at(cell.row, cell.column), f.colors);
  }
  // Nothing outside the frame's corner.
  EXPECT_EQ(video.char_at(f.top, f.left - 1), ' ');
  EXPECT_EQ(video.char_at(f.top, right + 1), ' ');
}

void expect_labels(const platform::Video& video, const std::vector<Label>& labels) {
  for (const Label& label : labels) {
    EXPECT_EQ(screen_text(video, label.row, label.column, static_cast<int>(label.text.size())), label.text);
    for (int i = 0; i < static_cast<int>(label.text.size()); ++i) {
      ASSERT_EQ(video.attr_at(label.row, label.column + i), label.colors) << label.text << " at " << i;
    }
    // The text stands alone: a blank before it.
    EXPECT_EQ(video.char_at(label.row, label.column - 1), ' ') << label.text;
  }
}

TEST(SmallScreens, AreDrawnWithTheirFramesTextsAndColoursAndAskWhereTheySay) {
  const std::string tax_help = "F8 = CHANGE TAX    F10 = MENU";
  struct Case {
    const char* name;
    std::vector<const char*> choices;  // from the main menu
    std::vector<Frame> frames;
    std::vector<Label> labels;
    int prompt_row, prompt_column;
  };
  const Case cases[] = {
      {"purchases entry",
       {"1", "1"},
       {{7, 22, 35, 3, kCyanOnBlack}, {12, 22, 35, 3, kCyanOnBlack}},
       {{8, 27, "INVENTORY PURCHASES ENTRY", kBrownOnBlack},
        {13, 24, "Inventory Item No.", kCyanOnBlack},
        {18, 23, tax_help, kCyanOnBlack}},
       13,
       43},
      {"purchase changes",
       {"1", "2"},
       {{7, 22, 35, 3, kBrownOnBlack}, {12, 22, 35, 3, kBrownOnBlack}},
       {{8, 26, "INVENTORY PURCHASE CHANGES", kCyanOnBlack},
        {13, 24, "Inventory Item No.", kBrownOnBlack},
        {18, 23, tax_help, kBrownOnBlack}},
       13,
       43},
      {"sales entry",
       {"2", "1"},
       {{7, 22, 35, 3, kCyanOnBlack}, {12, 22, 35, 3, kCyanOnBlack}},
       {{8, 29, "INVENTORY SALES ENTRY", kBrownOnBlack},
        {13, 24, "Inventory Item No.", kCyanOnBlack},
        {18, 33, "F10 = MENU", kCyanOnBlack}},
       13,
       43},
      {"sale changes",
       {"2", "2"},
       {{7, 22, 35, 3, kBrownOnBlack}, {12, 22, 35, 3, kBrownOnBlack}},
       {{8, 28, "INVENTORY SALE CHANGES", kCyanOnBlack},
        {13, 24, "Inventory Item No.", kBrownOnBlack},
        {18, 33, "F10 = MENU", kBrownOnBlack}},
       13,
       43},
      {"supplier entries",
       {"4", "1"},
       {{9, 29, 22, 3, kCyanOnBlack}, {12, 29, 22, 3, kCyanOnBlack}},
       {{10, 32, "SUPPLIER ENTRIES", kBrownOnBlack},
        {13, 31, "Supplier No.", kCyanOnBlack},
        {17, 35, "F10 = MENU", kCyanOnBlack}},
       13,
       44},
      // The settings start with both report flags at N, so processing asks first.
      {"processing purchases",
       {"1", "4"},
       {{10, 14, 52, 5, kBrownOnBlack}},
       {{11, 16, "A FINAL PURCHASES REPORT HAS NOT BEEN PRINTED!", kBrownOnBlack},
        {13, 16, "DO YOU WISH TO PROCESS PURCHASES ANYWAY? (Y/N)", kBrownOnBlack},
        {13, 63, "N", kAnswerField}},
       13,
       63},
      {"processing sales",
       {"2", "4"},
       {{10, 14, 52, 5, kBrownOnBlack}},
       {{11, 18, "A FINAL SALES REPORT HAS NOT BEEN PRINTED!", kBrownOnBlack},
        {13, 18, "DO YOU WISH TO PROCESS SALES ANYWAY? (Y/N)", kBrownOnBlack},
        {13, 63, "N", kAnswerField}},
       13,
       63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    Scenario scenario(dir);
    for (const char* choice : c.choices) scenario.enter(choice);
    int cursor_row = 0, cursor_column = 0;
    scenario.keys().check([&](const platform::Video& video) {
      cursor_row = video.cursor_row();
      cursor_column = video.cursor_column();
    });
    scenario.run();
    EXPECT_EQ(cursor_row, c.prompt_row);
    EXPECT_EQ(cursor_column, c.prompt_column);
    const platform::Video& video = scenario.screen();
    for (const Frame& frame : c.frames) expect_frame(video, frame);
    expect_labels(video, c.labels);
    // Cleared to white on black first.
    EXPECT_EQ(scenario.row(1), std::string(80, ' '));
    EXPECT_EQ(video.attr_at(1, 1), platform::attribute(7, 0));
    EXPECT_EQ(video.attr_at(25, 80), platform::attribute(7, 0));
  }
}

// F6 past the last waiting record shows "NO MORE RECORDS!" in the message
// box at rows 20 to 23 over the change form, which leaves that corner to it:
// no frame line of the form is cut or runs into the box.
TEST(SmallScreens, NoMoreRecordsBoxStandsClearOfTheChangeForm) {
  const std::string blanks_before(23, ' '), blanks_after(24, ' ');
  const std::vector<std::string> expected = {
      blanks_before + "\xC9" + std::string(31, '\xCD') + "\xBB" + blanks_after,
      blanks_before + "\xBA NO MORE RECORDS!              \xBA" + blanks_after,
      blanks_before + "\xBA Press  ENTER  to continue...  \xBA" + blanks_after,
      blanks_before + "\xC8" + std::string(31, '\xCD') + "\xBC" + blanks_after,
  };
  struct Case {
    const char* name;
    void (*open)(Scenario&, const char*);
    void (*insert)(const WorkDir&);
  };
  const Case cases[] = {
      {"purchase changes", open_purchases,
       [](const WorkDir& dir) { insert_records(dir, std::vector{purchase("A1", 1, 1)}); }},
      {"sale changes", open_sales, [](const WorkDir& dir) { insert_records(dir, std::vector{sale("A1", 1, 1)}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    c.insert(dir);
    Scenario scenario(dir);
    c.open(scenario, "2");
    scenario.enter("A1").press(keys::kF6);
    std::vector<std::string> rows;
    std::vector<std::uint8_t> box_colors;
    scenario.keys().check([&](const platform::Video& video) {
      for (int row = 20; row <= 23; ++row) {
        rows.push_back(video.row_text(row));
        for (int column = 24; column <= 56; ++column) {
          if (row != 22 || column != 55) box_colors.push_back(video.attr_at(row, column));  // but the answer field
        }
      }
    });
    scenario.press(keys::kEnter).press(keys::kF10);
    leave_menus(scenario);
    ASSERT_EQ(scenario.run(), 0);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      for (std::size_t column = 0; column < 80; ++column) {
        EXPECT_EQ(static_cast<unsigned char>(rows[i][column]), static_cast<unsigned char>(expected[i][column]))
            << "row " << 20 + i << " column " << column + 1;
      }
    }
    EXPECT_EQ(box_colors, std::vector<std::uint8_t>(box_colors.size(), platform::attribute(7, 0)));
  }
}

// A new sale or supplier names only Esc to abandon it: F6 checks the
// required field first and, while it is empty, asks for it on the form.
TEST(SmallScreens, F6OnANewSaleOrSupplierAsksForTheRequiredFieldAndEscAbandons) {
  const std::string required = " Input of value to this field is required ";
  struct Case {
    const char* name;
    std::vector<const char*> to_form;  // from the main menu
    int row, column;                   // of the required field
    const char* prompt_title;
    const char* leave_menu;  // the choice back to the main menu
  };
  const Case cases[] = {
      {"sales entry", {"2", "1", "A1"}, 18, 49, "INVENTORY SALES ENTRY", "5"},
      {"supplier entries", {"4", "1", "S1"}, 11, 30, "SUPPLIER ENTRIES", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    insert_records(dir, std::vector{item("A1")});
    Scenario scenario(dir);
    for (const char* answer : c.to_form) scenario.enter(answer);
    scenario.press(keys::kF6);
    std::string message;
    int cursor_row = 0, cursor_column = 0;
    scenario.keys().check([&](const platform::Video& video) {
      message = screen_text(video, 25, 20, static_cast<int>(required.size()));
      cursor_row = video.cursor_row();
      cursor_column = video.cursor_column();
    });
    scenario.press(keys::kEsc);
    const auto back_at_prompt = note_shown(scenario, c.prompt_title);
    scenario.press(keys::kF10).enter(c.leave_menu).enter("7");
    ASSERT_EQ(scenario.run(), 0);
    EXPECT_EQ(message, required);
    EXPECT_EQ(cursor_row, c.row);
    EXPECT_EQ(cursor_column, c.column);
    EXPECT_TRUE(*back_at_prompt);
    EXPECT_TRUE(read_records<data::SaleRecord>(dir).empty());
    EXPECT_TRUE(read_records<data::SupplierRecord>(dir).empty());
  }
}

}  // namespace
}  // namespace inv::test
