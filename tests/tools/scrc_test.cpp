// The screen-image compiler: the .SCR format, the source format, the round
// trip from any image to a source and back, and the command line.
#include "scrc/scrc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"
#include "scrc/screen_image.h"
#include "scrc/screen_source.h"

namespace inv::scrc {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A source whose text and colour blocks are given row by row; missing rows
// are blank.
std::string source(const std::string& directives, const std::vector<std::string>& text,
                   const std::vector<std::string>& colours = {}) {
  std::string out = directives + "text\n";
  // Always 25 rows: missing ones become empty lines and rows past the 25th are dropped, so a
  // source with too many or too few rows has to be put together by hand.
  for (int row = 0; row < 25; ++row) out += (row < static_cast<int>(text.size()) ? text[row] : "") + "\n";
  out += "colours\n";
  for (int row = 0; row < 25; ++row) out += (row < static_cast<int>(colours.size()) ? colours[row] : "") + "\n";
  return out;
}

std::string round_trip(const std::string& file) {
  // Goes through all four conversions, from bytes to image to source and back, so a loss in any of
  // them shows in the result. "dump" is only the name that error messages would give the source.
  return encode_image(parse_source(write_source(decode_image(file)), "dump"));
}

TEST(ScreenImageFile, HeaderDataAndEndByte) {
  ScreenImage image;
  image.put(1, 1, 0xC9, 0x03);
  image.put(25, 80, 'Z', 0x70);
  const std::string file = encode_image(image);
  // 7 header bytes, 25 x 80 cells of 2 bytes each, which is 4000, and 1 end byte.
  ASSERT_EQ(file.size(), 4008u);
  // The length is given because the header holds zero bytes, which would end a plain literal. The
  // words are stored low byte first: B800h as 00 B8, then offset 0, then 4000 = 0FA0h as A0 0F.
  EXPECT_EQ(file.substr(0, 7), std::string("\xFD\x00\xB8\x00\x00\xA0\x0F", 7));
  // The second cell was never set, so it shows what a new image holds: a space with attribute 07h.
  EXPECT_EQ(file.substr(7, 4), std::string("\xC9\x03\x20\x07", 4));
  // Row 25, column 80 is cell 1999 counted from 0, and 7 + 1999 x 2 = 4005.
  EXPECT_EQ(file.substr(4005, 2), std::string("Z\x70", 2));
  EXPECT_EQ(file.back(), '\x1A');
  EXPECT_EQ(decode_image(file), image);
}

TEST(ScreenImageFile, RefusesBadFiles) {
  // A sound header announcing 4000 bytes; the cases cut it, change its first byte or put one data
  // byte too few behind it.
  const std::string header = std::string("\xFD\x00\xB8\x00\x00\xA0\x0F", 7);
  const struct {
    std::string name;
    std::string file;
    std::string message;
  } cases[] = {
      {"empty", "", "short file: 0 bytes"},
      {"header cut short", header.substr(0, 6), "short file: 6 bytes"},
      {"wrong signature", "\xFE" + header.substr(1) + std::string(4000, ' '), "bad signature FEh"},
      {"text file", "hello world, this is not an image", "bad signature 68h"},
      {"data cut short", header + std::string(3999, ' '), "announces 4000 data bytes, the file holds 3999"},
  };
  for (const auto& c : cases) {
    try {
      decode_image(c.file);
      // Reached only if decode_image returns. An exception of another type is not caught here and
      // fails the test as well.
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const ScreenError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.message)) << c.name;
    }
  }
}

// Images as other tools may have saved them: every byte value and attribute,
// partial screens, longer data, other header words and trailers.
TEST(ScreenRoundTrip, AnyImageDumpsToASourceThatCompilesToTheSameBytes) {
  ScreenImage every_byte;
  // Rows and columns count from 1. As 7 is odd, i * 7 runs through all 256 attributes in every 256
  // cells. For i = 100 the cell is row 2, column 21, with character 100 and attribute 700 - 512 =
  // 188.
  for (int i = 0; i < 2000; ++i) {
    every_byte.put(i / 80 + 1, i % 80 + 1, static_cast<std::uint8_t>(i % 256),
                   static_cast<std::uint8_t>((i * 7) % 256));
  }
  std::string full = encode_image(every_byte);

  ScreenImage zeros;
  // Clears characters and attributes alike, unlike a new image, whose cells are spaces with
  // attribute 07h.
  zeros.cells.fill(0);

  std::vector<std::pair<std::string, std::string>> files = {
      {"every character and attribute", full},
      {"all zero bytes", encode_image(zeros)},
      {"our own blank screen", encode_image(ScreenImage{})},
  };
  // Cuts the full image to the given number of data bytes and writes that number into header bytes
  // 5 and 6, low byte first: 3999 = 0F9Fh becomes 9F 0F. A length above 4000 would take in the end
  // byte of the full file as data.
  const auto with_length = [&](std::uint16_t length, std::string trailer) {
    std::string file = full.substr(0, 7 + length) + trailer;
    file[5] = static_cast<char>(length & 0xFF);
    file[6] = static_cast<char>(length >> 8);
    return file;
  };
  // An odd length ends between the character and the attribute of the last cell.
  files.emplace_back("odd length, no end byte", with_length(3999, ""));
  files.emplace_back("ten bytes", with_length(10, "\x1A"));
  files.emplace_back("no data at all", with_length(0, "\x1A"));
  // The count of 11 keeps the zero byte and what follows it in the trailer.
  files.emplace_back("junk after the data", with_length(4000, std::string("\x1A\x00\xFF junk \r\n", 11)));
  std::string page = with_length(4000, "");
  page.replace(5, 2, std::string("\x00\x10", 2));  // 4096 bytes: a whole video page
  // 96 more bytes bring the 4000 up to the 4096 now announced. They are data beyond the visible
  // cells, not a trailer.
  for (int i = 0; i < 96; ++i) page += static_cast<char>(i * 3);
  files.emplace_back("a whole 4096-byte page", page + "\x1A");
  std::string monochrome = full;
  // Replaces only the segment and the offset, B000h and 1234h low byte first; signature and length
  // stay.
  monochrome.replace(1, 4, std::string("\x00\xB0\x34\x12", 4));
  files.emplace_back("other segment and offset", monochrome);

  // Compares file bytes rather than images, so header words, extra data and trailer count too.
  for (const auto& [name, file] : files) EXPECT_EQ(round_trip(file), file) << name;
}

TEST(ScreenRoundTrip, DumpOfAPlainScreenIsReadable) {
  ScreenImage image;
  image.put(1, 1, 0xC9, 0x03);
  image.put(1, 2, 0xCD, 0x03);
  image.put(2, 5, 'O', 0x07);
  image.put(2, 6, 'K', 0x07);
  const std::string dumped = write_source(image);
  // Colours read foreground/background, so 07h is 7/0 and 03h is 3/0. Blanks before a character
  // are kept, as "OK" begins in column 5, and blanks after the last one are left out.
  EXPECT_THAT(dumped, HasSubstr("default 7/0\ncolour a 3/0\ntext\n╔═\n    OK\n\n"));
  // Row 2 has only the default colour, so its colour row is empty.
  EXPECT_THAT(dumped, HasSubstr("colours\naa\n\n"));
  // The usual end byte and length are not written out, since a source without these directives
  // gets them anyway.
  EXPECT_THAT(dumped, Not(HasSubstr("trailer")));
  EXPECT_THAT(dumped, Not(HasSubstr("length")));
}

TEST(ScreenSource, CharactersColoursAndPadding) {
  const std::string text = source(
      "# a comment\n"
      "default 2/0   # green unless a symbol says otherwise\n"
      "colour c 3/0\n"
      "colour F 0/7\n"
      "colour # 15/4\n",
      {"╔═╗ Aé░☺", "# a row, not a comment", "short"}, {"ccc  FF", "", "  #"});
  // Text and colour rows pair up by character, not by UTF-8 byte: é is column 6 and takes the F in
  // column 6 of the colour row. A "#" that opens a row is text, and in a colour row it is the
  // symbol defined above.
  const ScreenImage image = parse_source(text, "t.txt");
  const struct {
    int row, column;
    // The attribute is background x 16 + foreground: 15/4 gives 4 x 16 + 15 = 79 = 4Fh. Cells
    // without a symbol, and those past the end of a row, get the default 2/0 = 02h.
    std::uint8_t ch, attr;
  } cells[] = {
      {1, 1, 0xC9, 0x03}, {1, 2, 0xCD, 0x03}, {1, 3, 0xBB, 0x03}, {1, 4, ' ', 0x02},   {1, 5, 'A', 0x02},
      {1, 6, 0x82, 0x70}, {1, 7, 0xB0, 0x70}, {1, 8, 0x01, 0x02}, {1, 80, ' ', 0x02},  {3, 3, 'o', 0x4F},
      {2, 1, '#', 0x02},  {2, 3, 'a', 0x02},  {3, 6, ' ', 0x02},  {25, 80, ' ', 0x02},
  };
  for (const auto& c : cells) {
    EXPECT_EQ(image.char_at(c.row, c.column), c.ch) << c.row << "," << c.column;
    EXPECT_EQ(image.attr_at(c.row, c.column), c.attr) << c.row << "," << c.column;
  }
  // The source names none of these three, so they are the values an image has by default.
  EXPECT_EQ(image.segment, 0xB800);
  EXPECT_EQ(image.length, 4000);
  EXPECT_EQ(image.trailer, "\x1A");
}

TEST(ScreenSource, DirectivesForBytesWithoutGlyphsAndHeaderWords) {
  const std::string text = source(
      "segment B000\noffset 10\nlength 4002\nbeyond 01 02\ntrailer\nbyte 2 3 FF\nbyte 25 1-80 00\n", {"", "abc"});
  const ScreenImage image = parse_source(text, "t.txt");
  // The byte directive wins over the text block, where this cell holds the "c" of "abc"; the "b"
  // beside it stays.
  EXPECT_EQ(image.char_at(2, 3), 0xFF);
  EXPECT_EQ(image.char_at(2, 2), 'b');
  EXPECT_EQ(image.char_at(25, 1), 0x00);
  EXPECT_EQ(image.char_at(25, 80), 0x00);
  const std::string file = encode_image(image);
  // The segment and the offset are read as hex, the length as decimal: offset 10 is stored as 10
  // 00, and 4002 = 0FA2h as A2 0F.
  EXPECT_EQ(file.substr(0, 7), std::string("\xFD\x00\xB0\x10\x00\xA2\x0F", 7));
  EXPECT_EQ(file.size(), 7u + 4002u);
  // The two bytes beyond the 4000 of the screen end the file, because a trailer directive without
  // bytes leaves no end byte.
  EXPECT_EQ(file.substr(4007), "\x01\x02");
}

TEST(ScreenSource, CrLfLineEndsReadLikeLf) {
  std::string text = source("colour c 3/0\n", {"║ x"}, {"c"});
  std::string crlf;
  // Both branches must be strings, as one adds two characters and the other adds one.
  for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  EXPECT_EQ(parse_source(crlf, "t.txt"), parse_source(text, "t.txt"));
}

TEST(ScreenSource, ErrorsSayWhereAndWhat) {
  // One character more than a row holds, so the message points at column 81.
  const std::string long_row(81, 'x');
  // Line numbers: a directive line, "text" on line 2, rows on lines 3-27,
  // "colours" on line 28, colour rows on lines 29-53.
  const struct {
    std::string name;
    std::string text;
    std::string message;
  } cases[] = {
      {"row too long", source("default 7/0\n", {"", long_row}), "t.txt:4:81: row 2 has 81 characters; a row holds 80"},
      {"colour row too long", source("colour x 1/0\n", {}, {long_row}), "t.txt:29:81: row 1 has 81 characters"},
      {"unknown colour symbol", source("colour c 3/0\n", {}, {"", "cc?"}),
       "t.txt:30:3: unknown colour symbol U+003F '?'"},
      {"symbol case matters", source("colour c 3/0\n", {}, {"C"}), "t.txt:29:1: unknown colour symbol U+0043 'C'"},
      {"character outside the code page", source("\n", {"price €"}),
       "t.txt:3:7: character U+20AC '€' is not in code page 437"},
      {"tab", source("\n", {"", "", "a\tb"}), "t.txt:5:2: character U+0009 is not in code page 437"},
      {"malformed UTF-8", source("\n", {"\xC3("}), "t.txt:3: not valid UTF-8"},
      {"text block too short", "text\n" + std::string(24, '\n'),
       "t.txt:1: the text block ends after 24 rows; it needs 25"},
      {"colour block too short", source("", {}).substr(0, source("", {}).size() - 1),
       "the colour block ends after 24 rows"},
      {"a row too many", "text\n" + std::string(25, '\n') + "║ oops\n", "t.txt:27: \"║\" is not a directive"},
      {"no text block", "default 7/0\n", "t.txt: no text block"},
      {"two text blocks", source("", {}) + "text\n", "t.txt:53: the text block given twice"},
      {"foreground out of range", "colour c 16/0\n", "t.txt:1: \"16/0\" is not a colour"},
      {"colour without a slash", "default 3\n", "t.txt:1: \"3\" is not a colour"},
      {"symbol defined twice", "colour c 3/0\ncolour c 6/0\n", "t.txt:2: colour symbol 'c' defined twice"},
      {"symbol of two characters", "colour cc 3/0\n", "t.txt:1: a colour symbol is one character"},
      {"missing colour", "colour c\n", "t.txt:1: expected \"colour SYMBOL FOREGROUND/BACKGROUND\""},
      {"unknown directive", "colors\n", "t.txt:1: \"colors\" is not a directive"},
      {"length without its bytes", source("length 4100\n", {}), "t.txt:1: length 4100 needs 100 data bytes beyond"},
      {"bytes beyond a short length", source("length 10\nbeyond 00\n", {}), "needs 0 data bytes beyond"},
      {"bad hex byte", "trailer 1A 2\n", "t.txt:1: \"2\" is not a byte"},
      {"bad segment", "segment B8000\n", "t.txt:1: \"B8000\" is not a hex word"},
      {"byte row out of range", "byte 26 1 00\n", "t.txt:1: row must be 1 to 25"},
      {"byte columns reversed", "byte 1 9-3 00\n", "t.txt:1: columns must be 1 to 80"},
  };
  for (const auto& c : cases) {
    try {
      // Many cases are a lone directive with no blocks, so a bad directive has to be reported
      // ahead of the missing text block.
      parse_source(c.text, "t.txt");
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const ScreenError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.message)) << c.name;
    }
  }
}

// Files in memory; a name listed in `unwritable` fails to be written.
class MemoryFiles : public platform::FileSystem {
 public:
  std::map<std::string, std::string> files;
  std::string unwritable;

  platform::FileRead read(const std::string& name) override {
    auto found = files.find(name);
    // A missing file is a returned result, not an exception, while a failed write below throws.
    if (found == files.end()) return {platform::kFileNotFound, {}};
    return {platform::kNone, found->second};
  }
  void replace(const std::string& name, std::string_view contents) override {
    // Throws before the map is touched, so a failed write leaves no entry behind; the last test
    // relies on this.
    if (name == unwritable) throw platform::Failure(platform::kDiskFull, name);
    files[name] = std::string(contents);
  }
  void append(const std::string& name, std::string_view bytes) override { files[name] += bytes; }
  // The name is its own path, so messages show a file just as the arguments gave it.
  std::string path(const std::string& name) const override { return name; }
  std::unique_ptr<platform::FileLock> try_lock(const std::string&, platform::LockMode) override {
    return std::make_unique<platform::FileLock>();  // one process: nobody else to exclude
  }
};

struct Outcome {
  int status;
  std::string out, err;
};

// Runs the command inside the test, with strings for its two streams. The arguments begin with the
// subcommand, without a program name, and the files stay in the caller's map from one run to the
// next.
Outcome scrc(MemoryFiles& files, std::vector<std::string> arguments) {
  std::ostringstream out, err;
  const int status = run_scrc(arguments, files, out, err);
  return {status, out.str(), err.str()};
}

TEST(ScrcCommand, CompilesAndDumps) {
  MemoryFiles files;
  files.files["A.txt"] = source("colour c 3/0\n", {"╔═╗"}, {"ccc"});
  Outcome compiled = scrc(files, {"compile", "A.txt", "A.SCR"});
  ASSERT_EQ(compiled.status, 0) << compiled.err;
  EXPECT_EQ(compiled.out, "");
  // Indexing the map adds an empty entry if nothing was written, which then fails on its size.
  ASSERT_EQ(files.files["A.SCR"].size(), 4008u);
  EXPECT_EQ(files.files["A.SCR"].substr(7, 2), "\xC9\x03");

  Outcome dumped = scrc(files, {"dump", "A.SCR"});
  // A dump goes to the output stream, not to a file, so the test stores it itself as the next
  // source.
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  EXPECT_THAT(dumped.out, HasSubstr("text\n╔═╗\n"));
  files.files["B.txt"] = dumped.out;
  ASSERT_EQ(scrc(files, {"compile", "B.txt", "B.SCR"}).status, 0);
  // The dump need not equal the first source; what counts is that it compiles to the same bytes.
  EXPECT_EQ(files.files["B.SCR"], files.files["A.SCR"]);
}

TEST(ScrcCommand, FailsWithAMessageAndNoOutput) {
  MemoryFiles files;
  files.files["bad.txt"] = source("", {}, {"x"});
  files.files["good.txt"] = source("", {});
  // The signature is right, so it is the length of 3 bytes that gets reported.
  files.files["short.SCR"] = std::string("\xFD\x00\xB8", 3);
  files.files["text.SCR"] = "not an image at all";
  files.unwritable = "full.SCR";
  const struct {
    std::vector<std::string> arguments;
    // 2 for arguments that do not form a command, 1 for a command that was understood but failed.
    int status;
    std::string message;
  } cases[] = {
      {{}, 2, "usage: scrc compile SOURCE OUTPUT.SCR"},
      {{"compile", "good.txt"}, 2, "usage:"},
      {{"dump"}, 2, "usage:"},
      {{"dump", "a", "b"}, 2, "usage:"},
      {{"convert", "a", "b"}, 2, "usage:"},
      {{"compile", "bad.txt", "out.SCR"}, 1, "scrc: bad.txt:28:1: unknown colour symbol"},
      {{"compile", "missing.txt", "out.SCR"}, 1, "scrc: missing.txt: cannot read: no such file"},
      {{"compile", "good.txt", "full.SCR"}, 1, "scrc: full.SCR: cannot write: disk full"},
      {{"dump", "missing.SCR"}, 1, "scrc: missing.SCR: cannot read: no such file"},
      {{"dump", "short.SCR"}, 1, "scrc: short.SCR: short file: 3 bytes"},
      {{"dump", "text.SCR"}, 1, "scrc: text.SCR: bad signature 6Eh"},
  };
  for (const auto& c : cases) {
    const Outcome run = scrc(files, c.arguments);
    // back() on an empty vector is undefined, so the run without arguments gets its own name.
    const std::string name = c.arguments.empty() ? "no arguments" : c.arguments[0] + " " + c.arguments.back();
    EXPECT_EQ(run.status, c.status) << name;
    // The message has to come first on the error stream, with nothing printed ahead of it.
    EXPECT_THAT(run.err, StartsWith(c.message)) << name;
    EXPECT_EQ(run.out, "") << name;
  }
  // contains() looks without adding an entry, which indexing would do. Two cases name out.SCR, one
  // with a bad source and one with a missing source, and neither may create it.
  EXPECT_FALSE(files.files.contains("out.SCR"));
  EXPECT_FALSE(files.files.contains("full.SCR"));
}

}  // namespace
}  // namespace inv::scrc
