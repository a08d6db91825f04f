// CSV text and the records of the data files as CSV cells: the writer, the
// reader with what spreadsheets write, malformed text, the code page 437
// texts and the numbers.
#include "invdata/csv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "data/data_files.h"
#include "data/records.h"
#include "invdata/csv_records.h"
#include "invdata/file_kinds.h"

namespace inv::invdata {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

using Fields = std::vector<std::string>;

// Starts from an empty string, because append_csv_row adds to what it is given; the result is
// therefore exactly one record with its line end.
std::string row_text(const Fields& fields) {
  std::string out;
  append_csv_row(out, fields);
  return out;
}

// Texts are read whole, and in pieces of a few bytes as a long file is read
// (0 stands for whole): a record or a line end split between two pieces
// reads as if it were not.
constexpr std::size_t kPieces[] = {0, 1, 2, 3, 5};

// For a piece of 0 the reader gets the text itself; otherwise it gets a source that appends the
// next few bytes on each call. With pieces of 2, "a,b\r\n" arrives as "a,", "b\r" and "\n", so the
// CR LF is split. The source keeps its position in the lambda's own copy of at, which is why the
// lambda is mutable. The text is held only as a view and must outlive the reader.
CsvReader reader_of(std::string_view text, std::size_t piece) {
  if (piece == 0) return CsvReader(text);
  return CsvReader([text, piece, at = std::size_t{0}](std::string& into) mutable {
    // False tells the reader that the text is over. The test comes before substr because at may
    // have stepped past the end, where substr would throw; an empty text ends on the first call.
    if (at >= text.size()) return false;
    // substr shortens the last piece by itself: 5 bytes in pieces of 3 come as 3 and then 2.
    into.append(text.substr(at, piece));
    at += piece;
    return true;
  });
}

// Collects the records up to the end of the text. Malformed text is not caught here: the CsvError
// goes on to the test.
std::vector<CsvRow> read_all(std::string_view text, std::size_t piece = 0) {
  CsvReader reader = reader_of(text, piece);
  std::vector<CsvRow> rows;
  // One row is used again for each record, so fields left over from a longer record would show in
  // the next one; the case with a shorter record after a longer one relies on this.
  CsvRow row;
  while (reader.next(row)) rows.push_back(row);
  return rows;
}

// Compares the written bytes exactly, then reads them back, so that the writer's quoting and the
// reader's unquoting are held to each other.
TEST(CsvWriter, QuotesOnlyTheFieldsThatNeedIt) {
  struct Case {
    Fields fields;
    std::string written;
  };
  // A comma, a quote, a CR or LF, or a blank or tab at either end puts a field in quotes; a blank
  // inside does not. A quote within the field is doubled: 12" RULER has one quote and is written
  // with four, two for the doubling and two around the field.
  const Case cases[] = {
      {{"HAMMER", "16.99", "EA"}, "HAMMER,16.99,EA\r\n"},
      {{"NAILS, 8D", "5"}, "\"NAILS, 8D\",5\r\n"},
      {{"12\" RULER"}, "\"12\"\" RULER\"\r\n"},
      {{"\"", "a\"b"}, "\"\"\"\",\"a\"\"b\"\r\n"},
      {{"two\r\nlines", "cr\ronly", "lf\nonly"}, "\"two\r\nlines\",\"cr\ronly\",\"lf\nonly\"\r\n"},
      {{"  LEADING", "TRAILING ", "\tTAB", "IN SIDE"}, "\"  LEADING\",\"TRAILING \",\"\tTAB\",IN SIDE\r\n"},
      {{"", "", ""}, ",,\r\n"},
      // Alone, an empty field would make an empty line, which readers skip.
      {{""}, "\"\"\r\n"},
      {{"\xC3\xA9t\xC3\xA9"}, "\xC3\xA9t\xC3\xA9\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(row_text(c.fields), c.written);
    const auto rows = read_all(c.written);
    // Stops the test unless there is exactly one record, since rows[0] is read next.
    ASSERT_EQ(rows.size(), 1u) << c.written;
    EXPECT_EQ(rows[0].fields, c.fields) << c.written;
  }
}

// Checks the fields and the line numbers apart, because a reader can split the text rightly and
// still miscount its lines.
TEST(CsvReader, TakesWhatSpreadsheetsWrite) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<Fields> rows;
    std::vector<std::size_t> lines;
  };
  const Case cases[] = {
      {"CR LF", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"LF alone", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"CR alone", "a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"no line end at the end", "a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"byte order mark", "\xEF\xBB\xBFitem_no,unit\r\nX,EA\r\n", {{"item_no", "unit"}, {"X", "EA"}}, {1, 2}},
      {"empty lines skipped, still counted", "\r\na\r\n\r\n\nb\r\n\r\n", {{"a"}, {"b"}}, {2, 5}},
      {"empty fields", ",\r\n,,x\r\n", {{"", ""}, {"", "", "x"}}, {1, 2}},
      {"empty last field", "a,\r\n", {{"a", ""}}, {1}},
      {"a shorter record after a longer one", "a,bb,c\r\nd\r\n,\r\n", {{"a", "bb", "c"}, {"d"}, {"", ""}}, {1, 2, 3}},
      {"quoted line ends count as lines",
       "\"one\r\ntwo\",\"3\n4\",\"5\r6\"\r\nnext\r\n",
       {{"one\r\ntwo", "3\n4", "5\r6"}, {"next"}},
       {1, 5}},
      {"quoted field at the very end", "\"a,b\"", {{"a,b"}}, {1}},
      {"blanks kept", " a , b \r\n", {{" a ", " b "}}, {1}},
      {"nothing at all", "", {}, {}},
      {"only a byte order mark", "\xEF\xBB\xBF", {}, {}},
  };
  // Each text is read once for each piece size. Pieces of 1 and 2 also cut the three bytes of the
  // byte order mark apart, and pieces of 1 part each CR from its LF.
  for (const std::size_t piece : kPieces) {
    for (const Case& c : cases) {
      const auto rows = read_all(c.text, piece);
      std::vector<Fields> fields;
      std::vector<std::size_t> lines;
      for (const CsvRow& row : rows) {
        fields.push_back(row.fields);
        lines.push_back(row.line);
      }
      EXPECT_EQ(fields, c.rows) << c.what << " in pieces of " << piece;
      EXPECT_EQ(lines, c.lines) << c.what << " in pieces of " << piece;
    }
  }
}

TEST(CsvReader, RefusesMalformedTextNamingTheLine) {
  struct Case {
    std::string text;
    std::size_t line;
    const char* reason;
  };
  const Case cases[] = {
      {"a,b\r\nc\"d,e\r\n", 2, "a quote inside a field that is not quoted"},
      {"a,b\r\n\"c\"d,e\r\n", 2, "text after the closing quote"},
      {"a\r\n\"c\" ,d\r\n", 2, "text after the closing quote"},
      {"a\r\nb\r\n\"never\r\nclosed,\r\n", 3, "a quoted field is not closed"},
      {"\"", 1, "a quoted field is not closed"},
  };
  for (const std::size_t piece : kPieces) {
    for (const Case& c : cases) {
      SCOPED_TRACE("in pieces of " + std::to_string(piece));
      CsvReader reader = reader_of(c.text, piece);
      CsvRow row;
      try {
        // The sound records before the fault must come through without an exception. Leaving the
        // loop normally means that the malformed text was taken, which is the failure recorded
        // below.
        while (reader.next(row)) {
        }
        ADD_FAILURE() << "accepted: " << c.text;
      } catch (const CsvError& error) {
        // The error carries the line and the reason separately, and what() joins them behind "line
        // N: ", so the three are checked one by one.
        EXPECT_EQ(error.line(), c.line) << c.text;
        EXPECT_THAT(error.reason(), HasSubstr(c.reason)) << c.text;
        EXPECT_THAT(error.what(), HasSubstr("line " + std::to_string(c.line) + ": ")) << c.text;
      }
    }
  }
}

// Takes the 256 byte values through UTF-8 and back. This can only work if no two bytes share a
// glyph, and it holds text_to_utf8 and utf8_to_text to the same table.
TEST(CsvTexts, EveryByteReadsBackAsItWas) {
  std::string all;
  for (int byte = 255; byte >= 0; --byte) all += static_cast<char>(byte);  // the blank is not last
  const std::string utf8 = text_to_utf8(all);
  std::string reason;
  const auto back = utf8_to_text(utf8, reason);
  ASSERT_TRUE(back.has_value()) << reason;
  EXPECT_EQ(*back, all);
  // Printable ASCII alone stands for itself; the rest is the PC's glyphs.
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // Plain char may be signed, and then no byte would compare as 0x80 or more; hence the cast.
    // Bytes from 0x80 up belong to the longer UTF-8 sequences of the glyphs.
    const auto c = static_cast<unsigned char>(utf8[i]);
    EXPECT_TRUE(c >= 0x80 || (c >= 0x20 && c < 0x7F)) << "control byte " << int(c) << " written at " << i;
  }
}

TEST(CsvTexts, GlyphsAndTrailingBlanks) {
  struct Case {
    std::string bytes;
    std::string utf8;
  };
  // The text with a NUL is built with its length, since a plain literal would end at the NUL. Its
  // UTF-8 is written as two literals because "\x80B" would be read as one longer hex escape.
  const Case cases[] = {
      {"CAF\x90   ", "CAF\xC3\x89"},  // É, blanks dropped
      {"  LEFT", "  LEFT"},           // leading blanks kept
      {"     ", ""},                  // all blank
      {std::string("A\0B", 3),
       "A\xE2\x90\x80"
       "B"},                                                     // NUL as U+2400
      {"\xFF", "\xC2\xA0"},                                      // FF as the no-break space
      {"\x01\x0D\x0A", "\xE2\x98\xBA\xE2\x99\xAA\xE2\x97\x99"},  // ☺♪◙
      {"\xB0\xDB\xFB", "\xE2\x96\x91\xE2\x96\x88\xE2\x88\x9A"},  // ░█√
      {"\x7F", "\xE2\x8C\x82"},                                  // ⌂
  };
  for (const Case& c : cases) EXPECT_EQ(text_to_utf8(c.bytes), c.utf8) << c.bytes;
  std::string reason;
  // Typed control characters stand for their own bytes too.
  EXPECT_EQ(utf8_to_text("a\tb\r\n", reason), std::optional<std::string>("a\tb\r\n"));
}

// There are two kinds of refusal: bytes that are no valid UTF-8, and valid characters for which
// the code page has no byte. The second kind names the character, so that a user can find it in
// the sheet.
TEST(CsvTexts, RefusesWhatIsNotUtf8OrNotInTheCodePage) {
  struct Case {
    std::string utf8;
    const char* reason;
  };
  const Case cases[] = {
      {"\x80", "not UTF-8"},                    // a lone continuation byte
      {"ab\xC3", "not UTF-8"},                  // cut short
      {"\xC0\xAF", "not UTF-8"},                // overlong
      {"\xED\xA0\x80", "not UTF-8"},            // a surrogate
      {"\xF4\x90\x80\x80", "not UTF-8"},        // beyond U+10FFFF
      {"\xE9t\xE9", "not UTF-8"},               // Latin-1, not UTF-8
      {"\xE2\x82\xAC", "lacks (U+20AC)"},       // €
      {"\xF0\x9F\x94\xA8", "lacks (U+1F528)"},  // an emoji
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_FALSE(utf8_to_text(c.utf8, reason).has_value()) << c.utf8;
    EXPECT_THAT(reason, HasSubstr(c.reason)) << c.utf8;
  }
}

// A number must survive being written and read without losing a bit. 5e-324 is the smallest double
// above zero, and 2.0 / 3.0 needs its full run of digits.
TEST(CsvNumbers, ReadBackAsTheSameDouble) {
  const double values[] = {0.1,
                           -0.0,
                           1e-300,
                           5e-324,
                           -123.456,
                           1.1,
                           2.0 / 3.0,
                           123456789012.25,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
  for (const double value : values) {
    const std::string text = format_double(value);
    std::string reason;
    const auto back = parse_number(text, reason);
    ASSERT_TRUE(back.has_value()) << text << ": " << reason;
    // Compares the bytes, because == takes -0.0 and 0.0 for equal and would miss a lost sign.
    EXPECT_EQ(std::memcmp(&*back, &value, sizeof value), 0) << text;
  }
  std::string reason;
  // A NaN is not equal even to itself, so only its being a NaN is checked. If the text were
  // refused, value() would throw and the test would fail.
  EXPECT_TRUE(std::isnan(parse_number(format_double(std::numeric_limits<double>::quiet_NaN()), reason).value()));
}

TEST(CsvNumbers, WhatIsReadAndWhatIsRefused) {
  struct Accepted {
    const char* text;
    double value;
  };
  // Blanks around a number are dropped and a single plus sign is allowed. An empty or blank cell
  // reads as 0 and is not an error.
  const Accepted accepted[] = {{"12.5", 12.5}, {"  7 ", 7}, {"+3", 3},     {"", 0},       {"   ", 0},
                               {"-2", -2},     {".5", 0.5}, {"1e3", 1000}, {"1E-2", 0.01}};
  for (const Accepted& a : accepted) {
    std::string reason;
    EXPECT_EQ(parse_number(a.text, reason), std::optional<double>(a.value)) << a.text << ": " << reason;
  }
  struct Refused {
    const char* text;
    const char* reason;
  };
  // The whole cell has to be one decimal number: a unit, a currency sign, a comma or a hex prefix
  // spoils it. 1e400 is well formed but larger than a double can hold, so it gets a reason of its
  // own and does not turn into infinity, although a written infinity reads back above.
  const Refused refused[] = {
      {"abc", "is not a number"},    {"1,5", "is not a number"},     {"1.2.3", "is not a number"},
      {"+-1", "is not a number"},    {"++1", "is not a number"},     {"+", "is not a number"},
      {"12 EA", "is not a number"},  {"0x10", "is not a number"},    {"$4.50", "is not a number"},
      {"1e400", "beyond the range"}, {"-1e999", "beyond the range"},
  };
  for (const Refused& r : refused) {
    std::string reason;
    EXPECT_FALSE(parse_number(r.text, reason).has_value()) << r.text;
    EXPECT_THAT(reason, HasSubstr(r.reason)) << r.text;
  }
}

// Returns a reference to the shape, not a copy. A test below compares its address with what
// shape_of gives, so both have to lead to the same object.
const RecordShape& shape_of_file(const char* file_name) {
  for (const RecordShape& shape : record_shapes()) {
    // Compares the letters of the names; == on two char pointers would compare addresses.
    if (std::strcmp(shape.file_name, file_name) == 0) return shape;
  }
  throw std::logic_error("no such shape");
}

TEST(CsvRecords, ShapesFollowTheRecordLayouts) {
  const RecordShape& items = shape_of_file("MQINVMAS.DAT");
  // Compares addresses: the definition of the item records has to lead to the very shape that is
  // listed under the item master's name.
  EXPECT_EQ(&items, shape_of(data::definition_of<data::ItemRecord>()));
  EXPECT_EQ(csv_header(items).front(), "item_no");
  EXPECT_EQ(csv_header(items).size(), data::Layout<data::ItemRecord>::fields().size());
  EXPECT_THAT(csv_header(shape_of_file("MQINVSPL.DAT")),
              ElementsAre("supplier_no", "name", "address", "city_state_zip", "phone", "comments"));
  // A file of another definition is none of the four.
  recman::FileDefinition other = data::definition_of<data::ItemRecord>();
  // One changed flag is enough. Record length and key are still those of the item master, yet the
  // definition matches no shape.
  other.duplicates = true;
  EXPECT_EQ(shape_of(other), nullptr);
  // New records carry the reserved bytes the program's own entries give them.
  const RecordShape& purchases = shape_of_file("MQINVPUR.DAT");
  // Offsets count from 0. A purchase record has 81 bytes, so the bytes from 77 to the end are the
  // four zeros checked next.
  EXPECT_EQ(purchases.new_record[48], ' ');
  EXPECT_THAT(std::vector<std::uint8_t>(purchases.new_record.begin() + 77, purchases.new_record.end()),
              ElementsAre(0, 0, 0, 0));
  const RecordShape& sales = shape_of_file("MQINVSAL.DAT");
  // A sale record has 89 bytes, so the bytes from 81 on are eight zeros.
  EXPECT_EQ(sales.new_record[76], ' ');
  EXPECT_EQ(std::vector<std::uint8_t>(sales.new_record.begin() + 81, sales.new_record.end()),
            std::vector<std::uint8_t>(8, 0));
}

// The header decides which field a cell goes to, not the cell's place in the layout: here on_hand
// comes first and item_no third.
TEST(CsvRecords, RowsBecomeRecordsWithColumnsInAnyOrder) {
  const RecordShape& items = shape_of_file("MQINVMAS.DAT");
  const Fields header = {"on_hand", "description", "item_no", "price"};
  const RowDecoder decoder(items, header);
  std::vector<std::uint8_t> record;
  // decode returns the reason for refusing a row, and an empty string when the record was made.
  ASSERT_EQ(decoder.decode(Fields{"12", "CLAW HAMMER", "HAM-16", "16.99"}, record), "");
  const auto item = data::decode<data::ItemRecord>(record);
  EXPECT_EQ(item.item_no, "HAM-16      ");
  EXPECT_EQ(item.description, data::fit("CLAW HAMMER", 25));
  EXPECT_EQ(item.on_hand, 12);
  EXPECT_EQ(item.price, 16.99);
  // Columns left out: blanks and zeros.
  EXPECT_EQ(item.location, std::string(15, ' '));
  EXPECT_EQ(item.supplier_1, "     ");
  EXPECT_EQ(item.unit_cost, 0);
  EXPECT_EQ(item.to_date_sales_amount, 0);
  // 0 and -0.0 compare equal, so the sign has to be looked at separately to show that a column
  // left out gives a plain zero.
  EXPECT_FALSE(std::signbit(item.minimum));
  // And back: the cells of the record, in layout order.
  const auto cells = csv_cells(items, record);
  // Cells come without the blanks that pad the field: the 12 characters of item_no shrink to
  // "HAM-16". A blank text gives an empty cell, while a number left out is written as "0".
  EXPECT_EQ(cells[0], "HAM-16");
  EXPECT_EQ(cells[1], "CLAW HAMMER");
  EXPECT_EQ(cells[2], "");
  EXPECT_EQ(cells[4], "16.99");
  EXPECT_EQ(cells[5], "0");
}

TEST(CsvRecords, RefusedRowsSayWhy) {
  const RecordShape& suppliers = shape_of_file("MQINVSPL.DAT");
  const RowDecoder decoder(suppliers, Fields{"supplier_no", "name"});
  struct Case {
    Fields cells;
    const char* reason;
  };
  // The number of cells is checked against the header before the fields are looked at. In the
  // third case V1234 fills its 5 characters exactly and passes, so the reason names the second
  // column.
  const Case cases[] = {
      {{"V1"}, "1 field, the header has 2"},
      {{"V1", "NAME", "EXTRA"}, "3 fields, the header has 2"},
      {{"V1234", std::string(31, 'N')}, "name is 31 characters long, the field holds 30"},
      {{"V12345", "N"}, "supplier_no is 6 characters long, the field holds 5"},
      {{"V1", "\xE2\x82\xAC SUPPLY"}, "name holds a character that code page 437 lacks (U+20AC)"},
      {{"V1", "\xFF"}, "name is not UTF-8 text"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> record;
    EXPECT_EQ(decoder.decode(c.cells, record), c.reason);
  }
  // Glyphs count as one character each, and blanks past the width are no text.
  std::vector<std::uint8_t> record;
  // Five É take 10 bytes in UTF-8 but only 5 in the record, so they just fit supplier_no. The name
  // is 41 characters long with its blanks and 1 without them.
  EXPECT_EQ(decoder.decode(Fields{"\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89", "N" + std::string(40, ' ')}, record), "");
  EXPECT_EQ(data::read_text(record, {0, 5}), "\x90\x90\x90\x90\x90");

  const RecordShape& items = shape_of_file("MQINVMAS.DAT");
  std::vector<std::uint8_t> item;
  // For a number the reason quotes the cell as it was typed, so that a decimal comma is easy to
  // spot.
  EXPECT_EQ(RowDecoder(items, Fields{"item_no", "price"}).decode(Fields{"A", "12,50"}, item),
            "price \"12,50\" is not a number");
}

TEST(CsvRecords, RefusesHeadersItCannotMap) {
  const RecordShape& items = shape_of_file("MQINVMAS.DAT");
  struct Case {
    Fields header;
    const char* reason;
  };
  // Names must match exactly, with upper and lower case told apart. supplier_no is a column of the
  // supplier file, but the item master has no field of that name.
  const Case cases[] = {
      {{"item_no", "colour"}, "column \"colour\" is not a field of MQINVMAS.DAT"},
      {{"item_no", "Item_No"}, "column \"Item_No\" is not a field"},
      {{"item_no", "price", "item_no"}, "column \"item_no\" is named twice"},
      {{"item_no", "supplier_no"}, "column \"supplier_no\" is not a field"},
  };
  for (const Case& c : cases) {
    try {
      // The header is checked while the decoder is built, before a row is seen; reaching the next
      // line means that it was accepted.
      RowDecoder decoder(items, c.header);
      ADD_FAILURE() << "accepted " << c.header.back();
    } catch (const std::invalid_argument& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.reason));
    }
  }
}

}  // namespace
}  // namespace inv::invdata
