/*
 * Keeps the text screen as one flat byte array with a cursor that text flows through. Both write()
 * and the single-cell calls put(), char_at() and attr_at() find their cell through index(). The
 * cursor stays on the screen: locate() clamps it, and write() and new_line() scroll rather than
 * pass the last row.
 */
#include "platform/video.h"

#include <algorithm>

namespace inv::platform {

Video::Video() { clear(); }

// Row 2, column 3 gives (1 * 80 + 2) * 2 = 164. No range is checked here, so callers must stay
// within 1-25 and 1-80.
std::size_t Video::index(int row, int column) const {
  return (static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(column - 1)) * 2;
}

void Video::clear() {
  for (std::size_t i = 0; i < kVideoBytes; i += 2) {
    memory_[i] = ' ';
    memory_[i + 1] = attr_;
  }
  row_ = 1;
  column_ = 1;
}

void Video::locate(int row, int column) {
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, kColumns);
}

void Video::scroll_up() {
  std::copy(memory_.begin() + kColumns * 2, memory_.end(), memory_.begin());
  for (int column = 1; column <= kColumns; ++column) put(kRows, column, ' ', attr_);
}

void Video::new_line() {
  column_ = 1;
  if (row_ == kRows) {
    scroll_up();
  } else {
    ++row_;
  }
}

void Video::write(std::string_view text) {
  for (char c : text) {
    put(row_, column_, static_cast<std::uint8_t>(c), attr_);
    if (column_ < kColumns) {
      ++column_;
    } else {
      new_line();
    }
  }
}

std::uint8_t Video::char_at(int row, int column) const { return memory_[index(row, column)]; }

std::uint8_t Video::attr_at(int row, int column) const { return memory_[index(row, column) + 1]; }

void Video::put(int row, int column, std::uint8_t ch, std::uint8_t attr) {
  memory_[index(row, column)] = ch;
  memory_[index(row, column) + 1] = attr;
}

std::string Video::row_text(int row) const {
  std::string text;
  text.reserve(kColumns);
  for (int column = 1; column <= kColumns; ++column) text.push_back(static_cast<char>(char_at(row, column)));
  return text;
}

}  // namespace inv::platform
