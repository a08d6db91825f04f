// Code page 437: the PC character set. Every byte of video memory and of a
// record's text is shown as one of these glyphs, so no data byte ever reaches
// the terminal as a control sequence.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace inv::platform {

// The UTF-8 glyph shown for a code page 437 byte (always one column wide).
std::string_view cp437_glyph(std::uint8_t byte);
// The same glyph as one Unicode code point.
char32_t cp437_code_point(std::uint8_t byte);
// The code page 437 byte of a Unicode code point, when the code page has it.
std::optional<std::uint8_t> cp437_byte(char32_t code_point);

}  // namespace inv::platform
