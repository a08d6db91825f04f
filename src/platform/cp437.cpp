/*
 * Turns code page 437 bytes into UTF-8 glyphs or Unicode code points, and code points back into
 * bytes. All lookups rest on one constant table indexed by byte value; the way back uses a hash
 * map derived from that table at the first request, so the two directions cannot drift apart.
 */
#include "platform/cp437.h"

#include <array>
#include <unordered_map>

namespace inv::platform {
namespace {

// Byte 00 and FF (no-break space) are blanks; 01-1F and 7F are the PC's
// graphic symbols.
// clang-format off
constexpr std::array<std::string_view, 256> kGlyphs = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•",  // 00
    "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",  // 08
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨",  // 10
    "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",  // 18
    " ", "!", "\"", "#", "$", "%", "&", "'",  // 20
    "(", ")", "*", "+", ",", "-", ".", "/",  // 28
    "0", "1", "2", "3", "4", "5", "6", "7",  // 30
    "8", "9", ":", ";", "<", "=", ">", "?",  // 38
    "@", "A", "B", "C", "D", "E", "F", "G",  // 40
    "H", "I", "J", "K", "L", "M", "N", "O",  // 48
    "P", "Q", "R", "S", "T", "U", "V", "W",  // 50
    "X", "Y", "Z", "[", "\\", "]", "^", "_",  // 58
    "`", "a", "b", "c", "d", "e", "f", "g",  // 60
    "h", "i", "j", "k", "l", "m", "n", "o",  // 68
    "p", "q", "r", "s", "t", "u", "v", "w",  // 70
    "x", "y", "z", "{", "|", "}", "~", "⌂",  // 78
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç",  // 80
    "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",  // 88
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù",  // 90
    "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",  // 98
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º",  // A0
    "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",  // A8
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖",  // B0
    "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",  // B8
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟",  // C0
    "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",  // C8
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫",  // D0
    "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",  // D8
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ",  // E0
    "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",  // E8
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈",  // F0
    "°", "∙", "·", "√", "ⁿ", "²", "■", " ",  // F8
};
// clang-format on

char32_t decode_utf8(std::string_view s) {
  // Going through unsigned char keeps bytes of 80 hex and above from being sign-extended where
  // char is signed.
  const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
  if (s.size() == 1) return b(0);
  if (s.size() == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  // Three bytes are assumed for whatever is left, which holds for the table's glyphs: E2 95 90
  // gives 2000 + 540 + 10 hex, or 2550, the double horizontal line.
  return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
}

std::unordered_map<char32_t, std::uint8_t> make_reverse_table() {
  std::unordered_map<char32_t, std::uint8_t> table;
  // Bytes 0 and 255 are left out because they share the blank glyph: a space must come back as 20
  // hex, and emplace keeps the first byte entered.
  for (int byte = 1; byte < 255; ++byte) table.emplace(decode_utf8(kGlyphs[byte]), static_cast<std::uint8_t>(byte));
  return table;
}

}  // namespace

std::string_view cp437_glyph(std::uint8_t byte) { return kGlyphs[byte]; }

char32_t cp437_code_point(std::uint8_t byte) { return decode_utf8(kGlyphs[byte]); }

// A control code such as line feed has no entry, since byte 0A stands for a graphic symbol, so it
// gives nullopt.
std::optional<std::uint8_t> cp437_byte(char32_t code_point) {
  static const auto table = make_reverse_table();
  if (auto it = table.find(code_point); it != table.end()) return it->second;
  return std::nullopt;
}

}  // namespace inv::platform
