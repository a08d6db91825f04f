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
#include <functional>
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

// Appends the next piece of a text to `into`; false once the text has
// ended (nothing is appended then).
using TextSource = std::function<bool(std::string& into)>;

class CsvReader {
 public:
  // The text must outlive the reader.
  explicit CsvReader(std::string_view text);
  // Reads a text that comes in pieces: only the record being read and the
  // piece after it are held at any time.
  explicit CsvReader(TextSource source);
  // The text held points into the reader.
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // Reads the next record into `row` (its fields keep their room from the
  // record before); false at the end of the text. Throws CsvError at a
  // malformed record, naming the line it starts on.
  bool next(CsvRow& row);
  // How many bytes of the text have been read through.
  std::size_t consumed() const { return dropped_ + position_; }

 private:
  // The record being read ran into the end of the text held so far.
  struct NeedMore {};

  void read_record(CsvRow& row);
  // True at the end of the text; throws NeedMore at the end of what is held
  // while more may come.
  bool at_end() const;
  // Consumes a line end at the current position, if there is one.
  bool skip_line_end();
  // Takes in the next piece; false when there is none.
  bool take_more();

  TextSource source_;
  std::string held_;
  std::string_view text_;
  bool ended_ = true;  // nothing comes after text_
  std::size_t position_ = 0;
  std::size_t dropped_ = 0;  // bytes before text_ that are no longer held
  std::size_t line_ = 1;
};

}  // namespace inv::invdata
