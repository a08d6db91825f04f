/*
 * Converts fixed-length records to CSV cells and back, guided by a table that gives each record
 * type its columns, offsets and widths. On the way out, csv_header and csv_cells walk the same
 * column list; on the way in, a RowDecoder ties the header's names to columns once and then fills
 * a record from each row. Text passes between code page 437 bytes and UTF-8. The table is built
 * once and shared, and shapes and columns are handed about by address, so it must not change
 * afterwards.
 */
#include "csv_records.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "data/data_files.h"
#include "data/records.h"
#include "file_kinds.h"
#include "platform/cp437.h"

namespace inv::invdata {
namespace {

// Bytes 00 and FF are written as these two code points and read back from them. text_to_utf8 and
// byte_of must agree on both, or a field holding such a byte would not come back as it was.
constexpr char32_t kNullGlyph = 0x2400;  // SYMBOL FOR NULL
constexpr char32_t kNoBreakSpace = 0x00A0;

// `zero_from`: where the reserved number at the end of the record starts, or
// the record length when it has none.
template <class Record>
RecordShape make_shape(std::size_t zero_from) {
  using Layout = data::Layout<Record>;
  RecordShape shape{Layout::file_name, data::definition_of<Record>(), {}, {}};
  for (const auto& field : data::named_fields<Record>()) {
    shape.columns.push_back({field.name.c_str(), field.offset, field.width, field.text});
  }
  shape.new_record.assign(Layout::length, ' ');
  // Up to `zero_from` a new record is blanks, from there on zero bytes. For a sale record bytes 0
  // to 80 are blank and those from 81 on are zero; when `zero_from` is the record length, nothing
  // is zeroed.
  std::fill(shape.new_record.begin() + static_cast<std::ptrdiff_t>(zero_from), shape.new_record.end(), 0);
  return shape;
}

const std::vector<RecordShape>& shapes() {
  // Built on the first call and constant from then on, which is what lets callers keep pointers
  // into it.
  static const std::vector<RecordShape> all = {
      make_shape<data::ItemRecord>(data::Layout<data::ItemRecord>::length),
      make_shape<data::SaleRecord>(81),
      make_shape<data::PurchaseRecord>(77),
      make_shape<data::SupplierRecord>(data::Layout<data::SupplierRecord>::length),
      make_shape<data::LedgerRecord>(data::Layout<data::LedgerRecord>::length),
  };
  return all;
}

// Writes at most three bytes, so the code point must not be above U+FFFF. The two passed in here
// fit: U+00A0 becomes C2 A0 and U+2400 becomes E2 90 80.
void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// Decodes the code point at `position` and moves past it; nullopt for bytes
// that are not UTF-8 (overlong forms and surrogates included).
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& position) {
  // `position` must be inside the text, as the lead byte is read without a test. Bytes are taken
  // as unsigned so that those from 80 up compare properly. On a refusal `position` stays where it
  // was.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(position);
  std::size_t length = 0;
  char32_t code_point = 0;
  char32_t smallest = 0;
  if (lead < 0x80) {
    ++position;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    // `smallest` is the lowest code point that needs this many bytes. The bytes C0 80 would decode
    // to 0, which is below 0x80, and are refused as overlong.
    length = 2, code_point = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code_point = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code_point = lead & 0x07, smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  // A sequence cut short by the end of the text is refused before its missing bytes are read.
  if (position + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(position + i) & 0xC0) != 0x80) return std::nullopt;
    // Each following byte adds six bits: for E2 90 80 the value goes from 2 to 0x90 to 0x2400.
    code_point = (code_point << 6) | (byte(position + i) & 0x3F);
  }
  if (code_point < smallest || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return std::nullopt;
  }
  position += length;
  return code_point;
}

// ASCII maps to itself, control characters included, so a caller that may not store those has to
// look for them separately, as control_byte_refusal does.
std::optional<std::uint8_t> byte_of(char32_t code_point) {
  if (code_point < 0x80) return static_cast<std::uint8_t>(code_point);
  if (code_point == kNullGlyph) return 0x00;
  if (code_point == kNoBreakSpace) return 0xFF;
  return platform::cp437_byte(code_point);
}

std::string_view trim_blanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool is_control_byte(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

std::string code_point_name(char32_t code_point) {
  // Room enough for the longest name, "U+10FFFF", and its closing null.
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code_point));
  return name;
}

// Why a text, valid for utf8_to_text, may not go into a record: a control
// byte, typed as itself or as its glyph, would end a printed line or page
// where the report does not. Empty when it holds none.
std::string control_byte_refusal(std::string_view utf8) {
  std::size_t position = 0;
  while (position < utf8.size()) {
    // Neither result is tested, here or on the next line. That holds only because decode calls
    // this after utf8_to_text has accepted the same text.
    const char32_t code_point = *next_code_point(utf8, position);
    const std::uint8_t byte = *byte_of(code_point);
    if (!is_control_byte(byte)) continue;
    // Equal values mean the control character itself was typed, such as a tab, U+0009. Otherwise
    // it came as a glyph: U+2400 stands for byte 00 and is reported with "00h".
    if (code_point == byte) return "holds a control character (" + code_point_name(code_point) + ")";
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02Xh", static_cast<unsigned>(byte));
    return "holds " + code_point_name(code_point) + ", the glyph of control byte " + hex;
  }
  return {};
}

std::string quoted_for_message(std::string_view text) {
  constexpr std::size_t kShown = 30;
  std::string shown(text.substr(0, kShown));
  if (text.size() > kShown) shown += "...";
  return "\"" + shown + "\"";
}

}  // namespace

std::span<const RecordShape> record_shapes() { return shapes(); }

// The text index length is not compared, so a file that has no text index yet still finds its
// shape. The first match wins, so the record types must differ in at least one of the four values
// that are compared.
const RecordShape* shape_of(const recman::FileDefinition& definition) {
  for (const RecordShape& shape : shapes()) {
    const recman::FileDefinition& d = shape.definition;
    if (d.record_length == definition.record_length && d.key_offset == definition.key_offset &&
        d.key_length == definition.key_length && d.duplicates == definition.duplicates) {
      return &shape;
    }
  }
  return nullptr;
}

std::string text_to_utf8(std::string_view bytes) {
  // Blanks at the end are only filling and are dropped: "AB   " gives "AB" and a blank field gives
  // an empty cell. Leading and inner blanks stay.
  const std::size_t end = bytes.find_last_not_of(' ');
  bytes = end == std::string_view::npos ? std::string_view{} : bytes.substr(0, end + 1);
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else if (byte == 0x00) {
      append_utf8(out, kNullGlyph);
    } else if (byte == 0xFF) {
      append_utf8(out, kNoBreakSpace);
    } else {
      // Control bytes other than 00 come here too and go out as glyphs, so a stray line feed in a
      // record does not become a line end in the CSV.
      out += platform::cp437_glyph(byte);
    }
  }
  return out;
}

// The result has one byte for each character, so its size can be held against a field's width: "é"
// is two bytes of UTF-8 but one here. `reason` is set only when the text is refused.
std::optional<std::string> utf8_to_text(std::string_view utf8, std::string& reason) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t position = 0;
  while (position < utf8.size()) {
    const auto code_point = next_code_point(utf8, position);
    if (!code_point) {
      reason = "is not UTF-8 text";
      return std::nullopt;
    }
    const auto byte = byte_of(*code_point);
    if (!byte) {
      reason = "holds a character that code page 437 lacks (" + code_point_name(*code_point) + ")";
      return std::nullopt;
    }
    out += static_cast<char>(*byte);
  }
  return out;
}

std::optional<double> parse_number(std::string_view text, std::string& reason) {
  text = trim_blanks(text);
  // An empty or blank cell counts as zero and not as an error.
  if (text.empty()) return 0.0;
  // Set ahead for the refusals below and cleared again on success.
  reason = "is not a number";
  // from_chars takes no plus sign; a second sign after it stays refused.
  if (text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  }
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be used up: "12kg" stops at the k and "12,5" at the comma, and both are
  // refused. A number out of range such as 1e999 is read to its end, so it passes this test and
  // gets its own reason below.
  if (result.ptr != text.data() + text.size()) return std::nullopt;
  // Rather than made infinite or zero in silence.
  if (result.ec == std::errc::result_out_of_range) reason = "is beyond the range of a number";
  if (result.ec != std::errc{}) return std::nullopt;
  reason.clear();
  return value;
}

// Names come in the order of shape.columns, the same order in which csv_cells gives the values;
// the two must stay in step.
std::vector<std::string> csv_header(const RecordShape& shape) {
  std::vector<std::string> header;
  for (const Column& column : shape.columns) header.emplace_back(column.name);
  return header;
}

std::vector<std::string> csv_cells(const RecordShape& shape, std::span<const std::uint8_t> record) {
  std::vector<std::string> cells;
  cells.reserve(shape.columns.size());
  for (const Column& column : shape.columns) {
    if (column.text) {
      cells.push_back(text_to_utf8(data::read_text(record, {column.offset, column.width})));
    } else {
      cells.push_back(format_double(data::read_double(record, {column.offset})));
    }
  }
  return cells;
}

// The header may name the columns in any order and leave some out. The decoder keeps pointers to
// the shape's columns, so the shape must outlive it.
RowDecoder::RowDecoder(const RecordShape& shape, std::span<const std::string> header) : shape_(shape) {
  for (const std::string& name : header) {
    const auto column =
        std::find_if(shape.columns.begin(), shape.columns.end(), [&](const Column& c) { return name == c.name; });
    if (column == shape.columns.end()) {
      throw std::invalid_argument("column " + quoted_for_message(name) + " is not a field of " + shape.file_name);
    }
    // Two cells for one field would leave the later one silently in place of the earlier.
    if (std::find(columns_.begin(), columns_.end(), &*column) != columns_.end()) {
      throw std::invalid_argument("column " + quoted_for_message(name) + " is named twice");
    }
    columns_.push_back(&*column);
  }
}

// Returns an empty string when the row was taken, else why not. After a refusal `record` may be
// partly filled and must not be stored.
std::string RowDecoder::decode(std::span<const std::string> cells, std::vector<std::uint8_t>& record) const {
  if (cells.size() != columns_.size()) {
    return std::to_string(cells.size()) + (cells.size() == 1 ? " field" : " fields") + ", the header has " +
           std::to_string(columns_.size());
  }
  record = shape_.new_record;
  for (const Column& column : shape_.columns) {
    // The new record has blanks where numbers belong, and eight blanks are not a zero. Each number
    // is set first, so a column the header leaves out reads as 0.
    if (!column.text) data::store_double(record, {column.offset}, 0.0);
  }
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Column& column = *columns_[i];
    const std::string_view name = column.name;
    if (!column.text) {
      std::string reason;
      const auto value = parse_number(cells[i], reason);
      if (!value) return std::string(name) + " " + quoted_for_message(cells[i]) + " " + reason;
      data::store_double(record, {column.offset}, *value);
      continue;
    }
    // Printable ASCII, the most of what a file holds, is its own code page
    // 437 text and holds no control character: it is stored as it is.
    const std::string_view cell = cells[i];
    // Bytes from 80 up fail this test whether char is signed or not, so text beyond ASCII goes the
    // longer way below.
    if (std::all_of(cell.begin(), cell.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
      // With no character other than a blank the search gives npos, and adding 1 wraps to 0.
      // Trailing blanks are not counted, so a cell too long by blanks alone is still taken.
      const std::size_t length = cell.find_last_not_of(' ') + 1;  // 0 for blanks alone
      if (length > column.width) {
        return std::string(name) + " is " + std::to_string(length) + " characters long, the field holds " +
               std::to_string(column.width);
      }
      std::copy_n(cell.begin(), length, record.begin() + static_cast<std::ptrdiff_t>(column.offset));
      // The rest of the field is filled up: "AB" in a field of width 5 is two characters copied
      // and three blanks.
      std::fill_n(record.begin() + static_cast<std::ptrdiff_t>(column.offset + length), column.width - length, ' ');
      continue;
    }
    std::string reason;
    auto text = utf8_to_text(cells[i], reason);
    if (!text) return std::string(name) + " " + reason;
    if (const std::string refusal = control_byte_refusal(cells[i]); !refusal.empty())
      return std::string(name) + " " + refusal;
    // Trailing blanks are what the field is filled with anyway.
    text->erase(text->find_last_not_of(' ') + 1);
    // Measured after conversion and trimming, so the limit counts characters and not bytes of
    // UTF-8.
    if (text->size() > column.width) {
      return std::string(name) + " is " + std::to_string(text->size()) + " characters long, the field holds " +
             std::to_string(column.width);
    }
    data::store_text(record, {column.offset, column.width}, *text);
  }
  return {};
}

}  // namespace inv::invdata
