// The five kinds of data file the program keeps: their names, definitions
// and how their records read as text.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "recman/record_manager.h"

namespace inv::invdata {

struct FileKind {
  const char* file_name;
  const char* contents;  // what the file holds, for messages
  recman::FileDefinition definition;
  // Writes a record as one line, without the line end: name=value pairs in
  // the order of the record. Texts are quoted with every byte kept (trailing
  // blanks too); numbers are in the shortest form that reads back as the
  // same double; bytes no field covers are shown as reserved_OFFSET=HEX.
  void (*write_record)(std::span<const std::uint8_t> record, std::ostream& out);
};

std::span<const FileKind> file_kinds();

// The kind of the file with this name (without its directory, in any case)
// and record length, else the one kind with this record length; null when
// neither.
const FileKind* kind_of(std::string_view file_name, int record_length);

// Text in double quotes; a quote, a backslash and any byte outside
// printable ASCII are written as \xHH.
std::string quote_text(std::span<const std::uint8_t> bytes);
// Two upper-case hexadecimal digits a byte.
std::string hex(std::span<const std::uint8_t> bytes);
// The shortest text that reads back as the same double.
std::string format_double(double value);
// "174-byte records, key bytes 0-11, unique, text index on bytes 12-36"
std::string describe(const recman::FileDefinition& definition);

}  // namespace inv::invdata
