/*
 * Checks the text page that Video keeps in memory: its starting state, its byte layout, and how
 * writing, new lines, clearing and locating move the cursor and the text. Positions count from 1,
 * and each cell is a character byte followed by its colour attribute. Writing and new lines share
 * one scrolling rule at the bottom row, which several tests approach from different sides.
 */
#include "platform/video.h"

#include <gtest/gtest.h>

#include <string>

namespace inv::platform {
namespace {

TEST(Video, StartsBlankLightGreyOnBlackWithTheOverwriteCursor) {
  Video video;
  for (int row = 1; row <= kRows; ++row) {
    EXPECT_EQ(video.row_text(row), std::string(kColumns, ' '));
    for (int column = 1; column <= kColumns; ++column) ASSERT_EQ(video.attr_at(row, column), 0x07);
  }
  EXPECT_EQ(video.cursor_row(), 1);
  EXPECT_EQ(video.cursor_column(), 1);
  EXPECT_TRUE(video.cursor_visible());
  EXPECT_EQ(video.cursor_start_line(), 6);
  EXPECT_EQ(video.cursor_end_line(), 7);
}

TEST(Video, MemoryIsThePcTextPage) {
  Video video;
  video.put(2, 3, 'A', attribute(14, 1));
  // Row 2, column 3 is cell 82, so its character is at byte 164 and its attribute at 165. Yellow
  // on blue packs as 1 * 16 + 14 = 0x1E.
  const std::size_t cell = (1 * kColumns + 2) * 2;
  EXPECT_EQ(video.memory()[cell], 'A');
  EXPECT_EQ(video.memory()[cell + 1], 0x1E);
  // A byte stored through memory() must show up in char_at(), so the two share the same storage.
  video.memory()[kVideoBytes - 2] = 0xDB;
  EXPECT_EQ(video.char_at(kRows, kColumns), 0xDB);
}

// In the last case P and Q fill columns 79 and 80 of row 25, the page scrolls, and R and S land at
// the start of the new row 25, leaving the cursor in column 3.
TEST(Video, WriteMovesOnWrapsAndScrollsPastTheLastCell) {
  const struct {
    const char* name;
    int row, column;
    std::string text;
    int end_row, end_column;
    std::string row_24_start, row_25_start;
  } cases[] = {
      {"within a row", 3, 10, "ABC", 3, 13, " ", " "},
      {"to the last column", 24, 78, "XYZ", 25, 1, " ", " "},
      {"wrapping", 24, 79, "WXYZ", 25, 3, " ", "YZ"},
      {"past the last cell", 25, 79, "PQRS", 25, 3, " ", "RS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Video video;
    video.set_colors(0, 7);
    video.locate(c.row, c.column);
    video.write(c.text);
    EXPECT_EQ(video.cursor_row(), c.end_row);
    EXPECT_EQ(video.cursor_column(), c.end_column);
    EXPECT_EQ(video.row_text(24).substr(0, c.row_24_start.size()), c.row_24_start);
    EXPECT_EQ(video.row_text(25).substr(0, c.row_25_start.size()), c.row_25_start);
  }
  // The scroll moved row 25's start up to row 24 and cleared row 25 in the
  // colours in force.
  Video video;
  video.set_colors(2, 0);
  video.locate(25, 1);
  video.write("BOTTOM");
  // Filling the last cell scrolls at once, without waiting for another character, so the "!" is
  // already on row 24.
  video.locate(25, 80);
  video.write("!");
  EXPECT_EQ(video.row_text(24).substr(0, 6), "BOTTOM");
  EXPECT_EQ(video.char_at(24, 80), '!');
  EXPECT_EQ(video.row_text(25), std::string(kColumns, ' '));
  EXPECT_EQ(video.attr_at(25, 1), attribute(2, 0));
}

TEST(Video, NewLineAndClear) {
  Video video;
  video.locate(5, 40);
  video.new_line();
  EXPECT_EQ(video.cursor_row(), 6);
  EXPECT_EQ(video.cursor_column(), 1);

  // A mark on row 1 shows that a new line on row 25 scrolls the page while the cursor stays on
  // that row.
  video.put(1, 1, 'T', 0x07);
  video.locate(25, 12);
  video.new_line();
  EXPECT_EQ(video.cursor_row(), 25);
  EXPECT_EQ(video.cursor_column(), 1);
  EXPECT_EQ(video.char_at(1, 1), ' ') << "row 1 scrolled away";

  video.set_colors(7, 1);
  video.locate(10, 10);
  // Clearing also sends the cursor home and gives blank cells the current colours: 7 on 1 is 0x17.
  video.clear();
  EXPECT_EQ(video.cursor_row(), 1);
  EXPECT_EQ(video.cursor_column(), 1);
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      ASSERT_EQ(video.char_at(row, column), ' ');
      ASSERT_EQ(video.attr_at(row, column), 0x17);
    }
  }
}

// Row and column are limited separately, so a row of -3 becomes 1 while column 40 stays as given.
TEST(Video, LocateKeepsTheCursorOnTheScreen) {
  const struct {
    int row, column, expected_row, expected_column;
  } cases[] = {{0, 0, 1, 1}, {26, 81, 25, 80}, {-3, 40, 1, 40}, {12, 100, 12, 80}};
  for (const auto& c : cases) {
    Video video;
    video.locate(c.row, c.column);
    EXPECT_EQ(video.cursor_row(), c.expected_row) << c.row;
    EXPECT_EQ(video.cursor_column(), c.expected_column) << c.column;
  }
}

}  // namespace
}  // namespace inv::platform
