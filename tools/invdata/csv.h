// Comma-separated values as RFC 4180 has them: fields separated by commas,
// records ended by CR LF, a field in double quotes when it holds a comma, a
// quote, a line end or blanks at either end, and a quote inside a quoted
// field doubled.
//
// The writer always writes that form. The reader also takes what
// spreadsheets write: records ended by LF or CR alone, a UTF-8 byte order
// mark before the first record, no line end after the last; it skips lines
// that hold nothing at all. Quoted fields keep their bytes exactly, line ends
// included.
#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace inv::invdata {

// Appends one record, quoting the fields that need it and ending it by CR LF.
void append_csv_row(std::string& out, std::span<const std::string> fields);

// A record of CSV text, with the line it starts on (counted from 1).
struct CsvRow {
  std::size_t line = 0;
  std::vector<std::string> fields;
};

// Malformed CSV text: a quote inside an unquoted field, text after a closing
// quote, or a quoted field that never ends.
class CsvError : public std::runtime_error {
 public:
  CsvError(std::size_t line, const std::string& reason);
  std::size_t line() const { return line_; }
  const std::string& reason() const { return reason_; }

 private:
  std::size_t line_;
  std::string reason_;
};

class CsvReader {
 public:
  // The text must outlive the reader.
  explicit CsvReader(std::string_view text);

  // Reads the next record into `row`; false at the end of the text. Throws
  // CsvError at a malformed record, naming the line it starts on.
  bool next(CsvRow& row);

 private:
  // Consumes a line end at the current position, if there is one.
  bool skip_line_end();

  std::string_view text_;
  std::size_t position_ = 0;
  std::size_t line_ = 1;
};

}  // namespace inv::invdata
