/*
 * Checks the table between code page bytes and Unicode from three sides: each byte has a printable
 * glyph one column wide, chosen bytes have an exact glyph, and code points map back to their
 * bytes. The fixture sets a UTF-8 locale before each test, because mbrtowc and wcwidth both follow
 * the process locale. Without it the multibyte glyphs would not decode and the width check would
 * mean nothing.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <set>
#include <string>

#include "platform/terminal_screen.h"

namespace inv::platform {
namespace {

// The one code point a UTF-8 text holds, or -1 when it is not exactly one
// well-formed character.
long single_code_point(std::string_view text) {
  std::mbstate_t state{};
  wchar_t wide = 0;
  const std::size_t n = std::mbrtowc(&wide, text.data(), text.size(), &state);
  // mbrtowc gives 0 for a NUL, -1 for malformed bytes and -2 for a character cut short; a smaller
  // count than the text's size means that more follows. So "é" uses 2 of 2 bytes and passes, while
  // "ab" uses 1 of 2 and gives -1.
  if (n == 0 || n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n != text.size()) return -1;
  return static_cast<long>(wide);
}

class Cp437Test : public ::testing::Test {
 protected:
  void SetUp() override { use_utf8_locale(); }
};

TEST_F(Cp437Test, EveryByteIsOnePrintableOneColumnGlyph) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
  // end.
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const auto glyph = cp437_glyph(static_cast<std::uint8_t>(byte));
    const long code_point = single_code_point(glyph);
    ASSERT_GE(code_point, 0x20) << "not one character, or a control character";
    EXPECT_NE(code_point, 0x7F);
    EXPECT_FALSE(code_point >= 0x80 && code_point < 0xA0) << "a C1 control";
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(code_point)), 1);
    EXPECT_EQ(static_cast<long>(cp437_code_point(static_cast<std::uint8_t>(byte))), code_point);
  }
}

TEST_F(Cp437Test, GlyphsOfTheFramesBlanksAndSymbols) {
  const std::pair<std::uint8_t, const char*> cases[] = {
      {0xC9, "╔"}, {0xBB, "╗"}, {0xC8, "╚"}, {0xBC, "╝"}, {0xCD, "═"}, {0xBA, "║"}, {0xCC, "╠"},
      {0xB9, "╣"}, {0xCB, "╦"}, {0xCA, "╩"}, {0xCE, "╬"}, {0xDA, "┌"}, {0xBF, "┐"}, {0xC0, "└"},
      {0xD9, "┘"}, {0xC4, "─"}, {0xB3, "│"}, {0xC5, "┼"}, {0xB0, "░"}, {0xB1, "▒"}, {0xB2, "▓"},
      {0xDB, "█"}, {0xDC, "▄"}, {0xDF, "▀"}, {0x00, " "}, {0xFF, " "}, {0x20, " "}, {0x01, "☺"},
      {0x03, "♥"}, {0x07, "•"}, {0x0A, "◙"}, {0x0D, "♪"}, {0x1B, "←"}, {0x7F, "⌂"}, {0x80, "Ç"},
      {0x82, "é"}, {0x9C, "£"}, {0xE1, "ß"}, {0xE3, "π"}, {0xF8, "°"}, {0xFA, "·"}, {0xFE, "■"},
  };
  for (const auto& [byte, glyph] : cases) EXPECT_EQ(cp437_glyph(byte), glyph) << int(byte);
  for (int c = 0x21; c < 0x7F; ++c) EXPECT_EQ(cp437_glyph(static_cast<std::uint8_t>(c)), std::string(1, char(c)));
}

TEST_F(Cp437Test, EveryNonBlankGlyphIsDistinctAndMapsBack) {
  std::set<char32_t> seen;
  // Bytes 0x00 and 0xFF are left out: both show as a blank, as 0x20 does, and a space can map back
  // to one byte only, which must be 0x20.
  for (int byte = 1; byte < 255; ++byte) {
    const char32_t code_point = cp437_code_point(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(seen.insert(code_point).second) << byte;
    EXPECT_EQ(cp437_byte(code_point), std::optional<std::uint8_t>(static_cast<std::uint8_t>(byte))) << byte;
  }
  EXPECT_EQ(cp437_byte(U'€'), std::nullopt);
  EXPECT_EQ(cp437_byte(U'\u00A0'), std::nullopt);
}

}  // namespace
}  // namespace inv::platform
