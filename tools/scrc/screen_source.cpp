/*
 * Translates screen sources to images and back. Parser walks the lines once: simple directives set
 * image fields directly, while a block directive also consumes the 25 lines after it. Colour rows
 * and byte overrides are held back until finish, which applies them in a fixed order, so
 * directives may come in any order in the source. write_source goes the other way, choosing a
 * default colour and symbols, and writing as `byte` lines the characters that a text row cannot
 * carry.
 */
#include "scrc/screen_source.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <vector>

#include "platform/cp437.h"

namespace inv::scrc {
namespace {

using platform::kColumns;
using platform::kRows;

constexpr std::uint8_t kDefaultAttribute = platform::attribute(7, 0);

// Decodes UTF-8; nullopt for a malformed sequence, an overlong form or a surrogate.
std::optional<std::u32string> decode_utf8(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      // `minimum` is the smallest code point that needs this many bytes; the check after the loop
      // uses it to refuse overlong forms. C3 A9 gives 3 from the lead byte, then (3 << 6) | 29h =
      // E9h, which passes; C0 80 gives 0, below 80h, and is refused.
      extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
      return std::nullopt;
    }
    // Refuses a sequence cut off by the end of the text before the loop reads its continuation
    // bytes.
    if (i + static_cast<std::size_t>(extra) >= text.size()) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// Does no validation, so callers must pass a real code point. U+0100 becomes C4 80.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string code_point_name(char32_t cp) {
  std::string hex;
  // Whole bytes are written, so the name has four digits, or six above FFFFh: U+00E9, U+01F600.
  // The character itself is left out for blanks and ASCII controls, which would be unreadable in a
  // message.
  for (int shift = cp > 0xFFFF ? 16 : 8; shift >= 0; shift -= 8)
    hex += hex_byte(static_cast<std::uint8_t>(cp >> shift));
  std::string name = "U+" + hex;
  if (cp >= 0x21 && cp != 0x7F) {
    name += " '";
    append_utf8(name, cp);
    name += "'";
  }
  return name;
}

// Accepts a token only when all of it is a number that fits the type. from_chars stops at the
// first foreign character, so the end must be compared too: "12x" gives nullopt, as does "0x1F" in
// base 16, since no prefix is recognised. An overflow such as "70000" for a 16-bit number is
// reported through `error`.
template <class Number>
std::optional<Number> parse_number(std::string_view token, int base) {
  Number value{};
  auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value, base);
  if (token.empty() || error != std::errc() || end != token.data() + token.size()) return std::nullopt;
  return value;
}

// "F/B": foreground and background, 0 to 15 each.
std::optional<std::uint8_t> parse_colour(std::string_view token) {
  const auto slash = token.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto fg = parse_number<unsigned>(token.substr(0, slash), 10);
  const auto bg = parse_number<unsigned>(token.substr(slash + 1), 10);
  // A second slash also ends here: "7/0/1" leaves "0/1" as the background, which is not a number.
  if (!fg || !bg || *fg > 15 || *bg > 15) return std::nullopt;
  return platform::attribute(static_cast<int>(*fg), static_cast<int>(*bg));
}

// The inverse of parse_colour: the low four bits are the foreground, the high four the background,
// so 1Fh is "15/1".
std::string colour_text(std::uint8_t attr) { return std::to_string(attr & 0x0F) + "/" + std::to_string(attr >> 4); }

// The character a byte is written as in a text row, when that character reads
// back as the same byte (00 and FF are shown as blanks, so they do not).
std::optional<char32_t> text_character(std::uint8_t byte) {
  const char32_t glyph = platform::cp437_code_point(byte);
  if (platform::cp437_byte(glyph) != byte) return std::nullopt;
  return glyph;
}

// `text` is a view into the source, so the source must outlive the parser; `number` counts from 1
// for messages.
struct SourceLine {
  std::string_view text;
  int number;
};

// Empty lines are kept because they are valid blank rows inside a block and keep the numbering
// right. A final line end does not add another line: "a\n" and "a" both give one.
std::vector<SourceLine> split_lines(std::string_view text) {
  std::vector<SourceLine> lines;
  int number = 1;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({line, number++});
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The words of a directive line, up to a word that starts a comment.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    std::size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    const std::string_view word = line.substr(i, end - i);
    // A first word starting with "#" is kept, so the caller can recognise a comment line by it.
    // The word after "colour" is exempt because "#" may itself be a symbol: "colour # 15/1" gives
    // three words, while "length 4000 # full" gives two.
    if (!words.empty() && word.front() == '#' && !(words.size() == 1 && words[0] == "colour")) break;
    words.push_back(word);
    i = end;
  }
  return words;
}

// Row and columns count from 1 and `last` is included; byte_override checks the ranges before
// storing one, so finish can index the cells without checking.
struct ByteOverride {
  int row, first, last;
  std::uint8_t byte;
};

// Holds the state of one parse and is used once: the line position, the `seen_` flags and the
// collected rows are never reset.
class Parser {
 public:
  Parser(std::string_view text, std::string_view file_name) : file_(file_name), lines_(split_lines(text)) {}

  ScreenImage parse() {
    while (next_ < lines_.size()) {
      // The position moves on before the directive runs, so a block reader finds its first row at
      // next_. Rows are taken from there as they stand, so one that starts with "#" is text and
      // not a comment.
      const SourceLine& line = lines_[next_++];
      const auto words = words_of(line.text);
      if (words.empty() || words[0].front() == '#') continue;
      directive(line, words);
    }
    return finish();
  }

 private:
  // A line or column of 0 means unknown and is left out: "FILE:12:81: message", or "FILE: message"
  // without a line.
  [[noreturn]] void fail(int line, const std::string& message, int column = 0) const {
    std::string where = std::string(file_) + ":";
    if (line > 0) where += std::to_string(line) + ":";
    if (column > 0) where += std::to_string(column) + ":";
    throw ScreenError(where + " " + message);
  }

  void expect_words(const SourceLine& line, const std::vector<std::string_view>& words, std::size_t count,
                    std::string_view usage) const {
    if (words.size() != count) fail(line.number, "expected \"" + std::string(usage) + "\"");
  }

  void once(const SourceLine& line, bool& seen, std::string_view what) const {
    if (seen) fail(line.number, std::string(what) + " given twice");
    seen = true;
  }

  std::uint16_t hex_word(const SourceLine& line, std::string_view word) const {
    // The length test refuses extra leading zeros such as "0B800", which would fit a word by
    // value.
    const auto value = word.size() <= 4 ? parse_number<std::uint16_t>(word, 16) : std::nullopt;
    if (!value) fail(line.number, "\"" + std::string(word) + "\" is not a hex word (1 to 4 hex digits)");
    return *value;
  }

  std::uint8_t hex_byte_value(const SourceLine& line, std::string_view word) const {
    const auto value = word.size() == 2 ? parse_number<std::uint8_t>(word, 16) : std::nullopt;
    if (!value) fail(line.number, "\"" + std::string(word) + "\" is not a byte (two hex digits)");
    return *value;
  }

  // The bytes of a line "NAME HH HH ...".
  void hex_bytes(const SourceLine& line, const std::vector<std::string_view>& words, std::string& out) const {
    for (std::size_t i = 1; i < words.size(); ++i) out.push_back(static_cast<char>(hex_byte_value(line, words[i])));
  }

  std::uint8_t colour(const SourceLine& line, std::string_view word) const {
    const auto attr = parse_colour(word);
    if (!attr)
      fail(line.number, "\"" + std::string(word) + "\" is not a colour: expected FOREGROUND/BACKGROUND, 0 to 15");
    return *attr;
  }

  void directive(const SourceLine& line, const std::vector<std::string_view>& words) {
    const std::string_view name = words[0];
    if (name == "text") {
      expect_words(line, words, 1, "text");
      once(line, seen_text_, "the text block");
      read_text_block(line);
    } else if (name == "colours") {
      expect_words(line, words, 1, "colours");
      once(line, seen_colours_, "the colour block");
      read_colour_block(line);
    } else if (name == "default") {
      expect_words(line, words, 2, "default FOREGROUND/BACKGROUND");
      once(line, seen_default_, "the default colour");
      default_attr_ = colour(line, words[1]);
    } else if (name == "colour") {
      expect_words(line, words, 3, "colour SYMBOL FOREGROUND/BACKGROUND");
      const auto symbol = decode_utf8(words[1]);
      if (!symbol || symbol->size() != 1) fail(line.number, "a colour symbol is one character");
      // emplace leaves an existing symbol alone and returns false, which catches a second
      // definition. Words are split at spaces, so a space can never be a symbol and stays free to
      // mean the default colour.
      if (!legend_.emplace((*symbol)[0], colour(line, words[2])).second) {
        fail(line.number, "colour symbol '" + std::string(words[1]) + "' defined twice");
      }
    } else if (name == "segment") {
      expect_words(line, words, 2, "segment HEX");
      once(line, seen_segment_, "the segment");
      image_.segment = hex_word(line, words[1]);
    } else if (name == "offset") {
      expect_words(line, words, 2, "offset HEX");
      once(line, seen_offset_, "the offset");
      image_.offset = hex_word(line, words[1]);
    } else if (name == "length") {
      expect_words(line, words, 2, "length BYTES");
      once(line, seen_length_, "the length");
      const auto length = parse_number<std::uint16_t>(words[1], 10);
      if (!length) fail(line.number, "\"" + std::string(words[1]) + "\" is not a length (0 to 65535)");
      image_.length = *length;
      length_line_ = line.number;
    } else if (name == "byte") {
      expect_words(line, words, 4, "byte ROW COLUMN[-COLUMN] HEX");
      byte_override(line, words);
    } else if (name == "beyond") {
      hex_bytes(line, words, image_.beyond);
    } else if (name == "trailer") {
      // A new image already has the end-of-file byte as its trailer. The first trailer line drops
      // it, so a line without bytes gives an empty trailer; later lines append, as "beyond" lines
      // do.
      if (!seen_trailer_) image_.trailer.clear();
      seen_trailer_ = true;
      hex_bytes(line, words, image_.trailer);
    } else {
      fail(line.number, "\"" + std::string(name) +
                            "\" is not a directive (a text or colour block has exactly 25 rows, so a row too many "
                            "lands here)");
    }
  }

  void byte_override(const SourceLine& line, const std::vector<std::string_view>& words) {
    const auto row = parse_number<int>(words[1], 10);
    const std::string_view columns = words[2];
    const auto dash = columns.find('-');
    const auto first = parse_number<int>(columns.substr(0, dash), 10);
    // A single column is a range of one: "7" gives 7 to 7. With "-5" or "5-" one side is empty,
    // fails to parse and is refused below.
    const auto last = dash == std::string_view::npos ? first : parse_number<int>(columns.substr(dash + 1), 10);
    if (!row || *row < 1 || *row > kRows) fail(line.number, "row must be 1 to 25");
    // Testing `first` from below, `last` from above and their order is enough to keep both inside
    // 1 to 80.
    if (!first || !last || *first < 1 || *last > kColumns || *first > *last) {
      fail(line.number, "columns must be 1 to 80, as COLUMN or FIRST-LAST");
    }
    overrides_.push_back({*row, *first, *last, hex_byte_value(line, words[3])});
  }

  // The 25 lines after `header`, decoded.
  std::vector<std::pair<SourceLine, std::u32string>> block_rows(const SourceLine& header, std::string_view what) {
    std::vector<std::pair<SourceLine, std::u32string>> rows;
    for (int row = 1; row <= kRows; ++row) {
      // Blank rows at the end of a block must still be present as lines. When the source runs out
      // there is no row to point at, so the message names the line of the block's header.
      if (next_ == lines_.size()) {
        fail(header.number, "the " + std::string(what) + " block ends after " + std::to_string(row - 1) +
                                (row == 2 ? " row" : " rows") + "; it needs 25");
      }
      const SourceLine& line = lines_[next_++];
      auto decoded = decode_utf8(line.text);
      if (!decoded) fail(line.number, "not valid UTF-8");
      // Counts decoded characters, not bytes, since each becomes one cell; the column reported is
      // 81, the first that does not fit.
      if (decoded->size() > static_cast<std::size_t>(kColumns)) {
        fail(line.number,
             "row " + std::to_string(row) + " has " + std::to_string(decoded->size()) + " characters; a row holds 80",
             kColumns + 1);
      }
      rows.emplace_back(line, std::move(*decoded));
    }
    return rows;
  }

  void read_text_block(const SourceLine& header) {
    int row = 0;
    for (const auto& [line, characters] : block_rows(header, "text")) {
      ++row;
      for (std::size_t i = 0; i < characters.size(); ++i) {
        const int column = static_cast<int>(i) + 1;
        const auto byte = platform::cp437_byte(characters[i]);
        if (!byte)
          fail(line.number, "character " + code_point_name(characters[i]) + " is not in code page 437", column);
        // Only character bytes are set here. Cells right of a short row keep the space that a new
        // image starts with.
        image_.cells[ScreenImage::index(row, column)] = *byte;
      }
    }
  }

  // Symbols stay unresolved until finish because a `colour` line may come after the block.
  void read_colour_block(const SourceLine& header) { colour_rows_ = block_rows(header, "colour"); }

  ScreenImage finish() {
    if (!seen_text_) throw ScreenError(std::string(file_) + ": no text block (a line \"text\" and the 25 rows)");
    // Applied after the text is in place; a `byte` line ahead of the text block would otherwise be
    // overwritten by it. Where overrides overlap, the later line wins.
    for (const ByteOverride& o : overrides_) {
      for (int column = o.first; column <= o.last; ++column) image_.cells[ScreenImage::index(o.row, column)] = o.byte;
    }
    // Attributes are the odd bytes. The default goes into all of them first, then the colour rows
    // overwrite single cells; the reverse order would wipe out the colours.
    for (std::size_t i = 1; i < image_.cells.size(); i += 2) image_.cells[i] = default_attr_;
    int row = 0;
    for (const auto& [line, symbols] : colour_rows_) {
      ++row;
      for (std::size_t i = 0; i < symbols.size(); ++i) {
        const int column = static_cast<int>(i) + 1;
        if (symbols[i] == U' ') continue;
        const auto found = legend_.find(symbols[i]);
        if (found == legend_.end()) {
          fail(line.number, "unknown colour symbol " + code_point_name(symbols[i]) + " (no \"colour\" line gives it)",
               column);
        }
        image_.cells[ScreenImage::index(row, column) + 1] = found->second;
      }
    }
    const std::size_t screen = image_.cells.size();
    const std::size_t wanted_beyond = image_.length > screen ? image_.length - screen : 0;
    // Keeps the rule encode_image depends on. Length 4100 needs exactly 100 bytes from "beyond"
    // lines, and a length up to 4000 needs none. Without a length line length_line_ is 0, so the
    // message carries no line number.
    if (image_.beyond.size() != wanted_beyond) {
      fail(length_line_, "length " + std::to_string(image_.length) + " needs " + std::to_string(wanted_beyond) +
                             " data bytes beyond the screen, \"beyond\" lines give " +
                             std::to_string(image_.beyond.size()));
    }
    return image_;
  }

  std::string_view file_;
  std::vector<SourceLine> lines_;
  std::size_t next_ = 0;
  ScreenImage image_;
  std::vector<std::pair<SourceLine, std::u32string>> colour_rows_;
  std::map<char32_t, std::uint8_t> legend_;
  std::vector<ByteOverride> overrides_;
  std::uint8_t default_attr_ = kDefaultAttribute;
  int length_line_ = 0;
  bool seen_text_ = false, seen_colours_ = false, seen_default_ = false;
  bool seen_segment_ = false, seen_offset_ = false, seen_length_ = false, seen_trailer_ = false;
};

// Colour symbols for a dump: letters and digits first, then the rest of
// printable ASCII, then Latin letters beyond it, enough for all 256 attributes.
char32_t dump_symbol(std::size_t n) {
  // "#" comes last although it is ASCII, so it is used only when the 93 others are taken.
  constexpr std::string_view kAscii =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!\"$%&'()*+,-./:;<=>?@[\\]^_`{|}~#";
  if (n < kAscii.size()) return static_cast<char32_t>(kAscii[n]);
  // n = 94 gives U+0100. At most 255 attributes need a symbol, as the default has none, so the
  // last one possible is U+01A0.
  return static_cast<char32_t>(0x100 + (n - kAscii.size()));
}

// High byte first, as a number is read: B800, where the file itself stores 00 B8.
std::string hex_word(std::uint16_t word) {
  return hex_byte(static_cast<std::uint8_t>(word >> 8)) + hex_byte(static_cast<std::uint8_t>(word & 0xFF));
}

void trim_right(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

void append_hex_lines(std::string& out, std::string_view name, std::string_view bytes) {
  constexpr std::size_t kPerLine = 32;
  // Writes nothing at all for empty bytes, so an empty trailer needs its own line in write_source.
  for (std::size_t at = 0; at < bytes.size(); at += kPerLine) {
    out += name;
    for (char byte : bytes.substr(at, kPerLine)) out += " " + hex_byte(static_cast<std::uint8_t>(byte));
    out += "\n";
  }
}

}  // namespace

ScreenImage parse_source(std::string_view text, std::string_view file_name) { return Parser(text, file_name).parse(); }

std::string write_source(const ScreenImage& image) {
  // The commonest attribute is the default; the others get symbols in the
  // order they first appear.
  std::map<std::uint8_t, int> counts;
  // An attribute enters this list when its count is still 0, that is at its first cell from the
  // top left. The map alone would give numeric order.
  std::vector<std::uint8_t> order;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      if (!image.has_attr(row, column)) continue;
      if (counts[image.attr_at(row, column)]++ == 0) order.push_back(image.attr_at(row, column));
    }
  }
  std::uint8_t default_attr = kDefaultAttribute;
  int best = 0;
  for (std::uint8_t attr : order) {
    // The strict comparison lets the attribute seen first win a tie. With no attribute in the
    // file, as for length 0 or 1, the list is empty and 7/0 remains.
    if (counts[attr] > best) best = counts[attr], default_attr = attr;
  }
  std::map<std::uint8_t, char32_t> symbols;

  std::string out = "default " + colour_text(default_attr) + "\n";
  for (std::uint8_t attr : order) {
    if (attr == default_attr) continue;
    // The number of symbols given so far is the next free index, so no two attributes share one.
    const char32_t symbol = dump_symbol(symbols.size());
    symbols[attr] = symbol;
    out += "colour ";
    append_utf8(out, symbol);
    out += " " + colour_text(attr) + "\n";
  }
  // These three lines appear only when they differ from what a new ScreenImage holds, because the
  // parser starts from the same values.
  if (image.segment != kColourSegment) out += "segment " + hex_word(image.segment) + "\n";
  if (image.offset != 0) out += "offset " + hex_word(image.offset) + "\n";
  if (image.length != platform::kVideoBytes) out += "length " + std::to_string(image.length) + "\n";

  std::string overrides;
  out += "text\n";
  for (int row = 1; row <= kRows; ++row) {
    std::string line;
    for (int column = 1; column <= kColumns;) {
      // Characters past the file's data are written as blanks, whatever the cell holds; encoding
      // leaves them out again.
      const std::uint8_t byte = image.has_char(row, column) ? image.char_at(row, column) : ' ';
      if (const auto character = text_character(byte)) {
        append_utf8(line, *character);
        ++column;
        continue;
      }
      const int first = column;
      // A run of the same byte becomes one override, with a space per cell to keep later
      // characters in their columns. Byte 00 in columns 5 to 9 of row 3 gives five spaces and
      // "byte 3 5-9 00"; a single one in column 5 gives "byte 3 5 00". The run stops at the row's
      // end or the data's end.
      while (column <= kColumns && image.has_char(row, column) && image.char_at(row, column) == byte) {
        line += ' ';
        ++column;
      }
      overrides += "byte " + std::to_string(row) + " " + std::to_string(first) +
                   (column - 1 > first ? "-" + std::to_string(column - 1) : "") + " " + hex_byte(byte) + "\n";
    }
    // Loses nothing, since the parser fills the rest of a short row with spaces. The line end is
    // still written for an empty row, because the block needs all 25.
    trim_right(line);
    out += line + "\n";
  }
  out += "colours\n";
  for (int row = 1; row <= kRows; ++row) {
    std::string line;
    for (int column = 1; column <= kColumns; ++column) {
      const std::uint8_t attr = image.attr_at(row, column);
      if (!image.has_attr(row, column) || attr == default_attr) {
        line += ' ';
      } else {
        // The lookup cannot fail: the first pass recorded each attribute that has_attr admits, and
        // those other than the default were given symbols.
        append_utf8(line, symbols.at(attr));
      }
    }
    trim_right(line);
    out += line + "\n";
  }
  out += overrides;
  append_hex_lines(out, "beyond", image.beyond);
  // Three cases: an empty trailer needs a bare "trailer" line to cancel the parser's default, the
  // usual single end-of-file byte needs no line, and other bytes are listed.
  if (image.trailer.empty()) {
    out += "trailer\n";
  } else if (image.trailer != std::string(1, kEndOfFile)) {
    append_hex_lines(out, "trailer", image.trailer);
  }
  return out;
}

}  // namespace inv::scrc
