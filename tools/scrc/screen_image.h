// Screen images in the .SCR memory-image format: a signature byte FDh, the
// segment and the offset the image was saved from and the length n of its
// data (little-endian words), then the n data bytes (a character byte and an
// attribute byte per cell, 80 cells a row, rows from the top), then whatever
// follows the data in the file, normally one end-of-file byte 1Ah.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/video.h"

namespace inv::scrc {

inline constexpr std::uint8_t kSignature = 0xFD;
inline constexpr std::size_t kHeaderBytes = 7;
inline constexpr std::uint16_t kColourSegment = 0xB800;
inline constexpr char kEndOfFile = '\x1A';

// Bad input: the message says where and what, ready for the operator.
class ScreenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ScreenImage {
  std::uint16_t segment = kColourSegment;
  std::uint16_t offset = 0;
  // Data bytes in the file; a full screen unless the file says otherwise.
  std::uint16_t length = platform::kVideoBytes;
  // One screen of cells, laid out as video memory. Only the first `length`
  // bytes of it are part of the file.
  std::array<std::uint8_t, platform::kVideoBytes> cells = blank_cells();
  // Data bytes past the end of the screen (when length is above 4000).
  std::string beyond;
  // The bytes after the data.
  std::string trailer = std::string(1, kEndOfFile);

  std::uint8_t char_at(int row, int column) const { return cells[index(row, column)]; }
  std::uint8_t attr_at(int row, int column) const { return cells[index(row, column) + 1]; }
  void put(int row, int column, std::uint8_t ch, std::uint8_t attr) {
    cells[index(row, column)] = ch;
    cells[index(row, column) + 1] = attr;
  }
  // Whether the cell's character (or its attribute) is one of the file's data bytes.
  bool has_char(int row, int column) const { return index(row, column) < length; }
  bool has_attr(int row, int column) const { return index(row, column) + 1 < length; }

  static std::size_t index(int row, int column) {
    return (static_cast<std::size_t>(row - 1) * platform::kColumns + static_cast<std::size_t>(column - 1)) * 2;
  }
  static std::array<std::uint8_t, platform::kVideoBytes> blank_cells();

  bool operator==(const ScreenImage&) const = default;
};

// Two upper-case hex digits.
std::string hex_byte(std::uint8_t byte);

// The bytes of the .SCR file.
std::string encode_image(const ScreenImage& image);
// Reads a .SCR file; throws ScreenError when the signature is wrong or the
// file is shorter than its header says.
ScreenImage decode_image(std::string_view file);

}  // namespace inv::scrc
