// Records of the five data files as rows of CSV cells, and back.
//
// A text field becomes its text without trailing blanks, in UTF-8: bytes 20h
// to 7Eh stand for themselves, every other byte for its code page 437 glyph
// (byte 00h for U+2400 and byte FFh for the no-break space, since both look
// blank on the PC), so that every byte reads back as it was. A number
// becomes the shortest text that reads back to the same double
// (format_double).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "recman/record_manager.h"

namespace inv::invdata {

// One named field of a record, as the CSV header names it.
struct Column {
  const char* name;
  std::size_t offset;
  std::size_t width;
  bool text;
};

// One of the five record types: its usual file name, its key definition, its
// named fields in offset order, and the bytes a new record starts from.
struct RecordShape {
  const char* file_name;
  recman::FileDefinition definition;
  std::vector<Column> columns;
  // Blanks, with the reserved numbers at zero, as the program's own entries
  // leave a new record's reserved bytes.
  std::vector<std::uint8_t> new_record;
};

// The item master, sales, purchases, supplier and ledger shapes.
std::span<const RecordShape> record_shapes();
// The shape a data file of this definition has; null for none of the five.
const RecordShape* shape_of(const recman::FileDefinition& definition);

// Text field bytes as UTF-8, trailing blanks dropped.
std::string text_to_utf8(std::string_view bytes);
// UTF-8 as text field bytes; nullopt with `reason` set when the text is not
// UTF-8 or holds a character code page 437 lacks.
std::optional<std::string> utf8_to_text(std::string_view utf8, std::string& reason);

// Reads a number as format_double writes it (blanks around it, a leading
// plus and an empty cell, which reads as 0, allowed); nullopt with `reason`
// set when the text is not a number or one beyond the range of a double.
std::optional<double> parse_number(std::string_view text, std::string& reason);

// The header row of a shape: its field names.
std::vector<std::string> csv_header(const RecordShape& shape);
// The cells of one record, in header order.
std::vector<std::string> csv_cells(const RecordShape& shape, std::span<const std::uint8_t> record);

// Builds records of a shape from CSV rows whose header names some of its
// fields, in any order; the fields it leaves out stay blank or 0.
class RowDecoder {
 public:
  // Throws std::invalid_argument naming a column that is not a field of the
  // shape or is named twice.
  RowDecoder(const RecordShape& shape, std::span<const std::string> header);

  // Makes the record of one row. Returns an empty text when it did, else why
  // the row is refused; the record is then undefined. A text that would put
  // a control byte (below 20h, or 7Fh) into the record is refused, whether
  // the cell holds the control character or its glyph.
  std::string decode(std::span<const std::string> cells, std::vector<std::uint8_t>& record) const;

 private:
  const RecordShape& shape_;
  std::vector<const Column*> columns_;  // the field of each cell
};

}  // namespace inv::invdata
