// Video memory: 80 x 25 cells of (character byte, attribute byte), code page
// 437, laid out exactly as the PC's text page 0. Everything the program shows
// is written here; backends render it, tests read it back. Rows and columns
// are counted from 1 at the top left.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace inv::platform {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr std::size_t kVideoBytes = kRows * kColumns * 2;

// The PC text colours the program uses by name.
namespace colors {
inline constexpr int kBlack = 0;
inline constexpr int kGreen = 2;
inline constexpr int kCyan = 3;
inline constexpr int kBrown = 6;
inline constexpr int kWhite = 7;  // light grey
inline constexpr int kBrightWhite = 15;
}  // namespace colors

// Attribute byte: foreground in the low four bits, background in the high four.
constexpr std::uint8_t attribute(int foreground, int background) {
  return static_cast<std::uint8_t>(((background & 0x0F) << 4) | (foreground & 0x0F));
}

class Video {
 public:
  Video();

  // Colours in force for writing and clearing.
  void set_colors(int foreground, int background) { attr_ = attribute(foreground, background); }
  std::uint8_t colors() const { return attr_; }

  // Fills the screen with blanks in the colours in force; cursor to row 1, column 1.
  void clear();
  // Puts these colours in force, then clears.
  void clear(int foreground, int background) {
    set_colors(foreground, background);
    clear();
  }
  void locate(int row, int column);
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }

  // Writes text at the cursor in the colours in force; the cursor moves on,
  // wrapping to the next row, and the screen scrolls up past the last cell.
  void write(std::string_view text);
  // Moves the cursor to column 1 of the next row (scrolling at the bottom).
  void new_line();

  std::uint8_t char_at(int row, int column) const;
  std::uint8_t attr_at(int row, int column) const;
  void put(int row, int column, std::uint8_t ch, std::uint8_t attr);
  // The 80 characters of a row, as bytes.
  std::string row_text(int row) const;

  void show_cursor(bool on) { cursor_on_ = on; }
  bool cursor_visible() const { return cursor_on_; }
  // Cursor shape as the scan lines of the character cell it covers.
  void set_cursor_lines(int start, int end) {
    cursor_start_ = start;
    cursor_end_ = end;
  }
  int cursor_start_line() const { return cursor_start_; }
  int cursor_end_line() const { return cursor_end_; }

  // The raw memory: for each cell a character byte and an attribute byte.
  std::span<std::uint8_t, kVideoBytes> memory() { return memory_; }
  std::span<const std::uint8_t, kVideoBytes> memory() const { return memory_; }

 private:
  std::size_t index(int row, int column) const;
  void scroll_up();

  std::array<std::uint8_t, kVideoBytes> memory_{};
  std::uint8_t attr_ = attribute(7, 0);
  int row_ = 1;
  int column_ = 1;
  bool cursor_on_ = true;
  int cursor_start_ = 6;
  int cursor_end_ = 7;
};

}  // namespace inv::platform
