/*
 * Writes fields as CSV records and reads CSV text back into fields. The reader works on a window
 * of the text: next() tries to parse a whole record, and when parsing meets the end of the window
 * while more may come, NeedMore unwinds it. The position and line count are then set back,
 * take_more() drops what was read and adds a piece, and the record is parsed afresh. A text given
 * whole is marked as ended from the start, so it is parsed without such retries.
 */
#include "csv.h"

namespace inv::invdata {
namespace {

// Only blanks at the ends matter: " a" is quoted, "a b" is not. The test for empty must come
// before front() and back().
bool needs_quotes(std::string_view field) {
  if (field.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  return !field.empty() && (blank(field.front()) || blank(field.back()));
}

}  // namespace

void append_csv_row(std::string& out, std::span<const std::string> fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& field = fields[i];
    // A record of one empty field would be an empty line, which readers skip.
    if (needs_quotes(field) || (fields.size() == 1 && field.empty())) {
      out += '"';
      for (const char c : field) {
        // The quote is written twice: 5" pipe becomes "5"" pipe".
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
    } else {
      out += field;
    }
  }
  out += "\r\n";
}

CsvError::CsvError(std::size_t line, const std::string& reason)
    : std::runtime_error("line " + std::to_string(line) + ": " + reason), line_(line), reason_(reason) {}

CsvReader::CsvReader(std::string_view text) : text_(text) {
  if (text_.starts_with("\xEF\xBB\xBF")) position_ = 3;
}

CsvReader::CsvReader(TextSource source) : source_(std::move(source)), ended_(false) {
  // The byte order mark needs its three bytes at hand.
  while (!ended_ && held_.size() < 3) take_more();
  text_ = held_;
  if (text_.starts_with("\xEF\xBB\xBF")) position_ = 3;
}

bool CsvReader::take_more() {
  if (ended_) return false;
  // What lies before the record being read is not needed again.
  held_.erase(0, position_);
  // The sum that consumed() returns is unchanged by the move: 100 dropped and position 40 become
  // 140 and 0.
  dropped_ += position_;
  position_ = 0;
  if (!source_(held_)) ended_ = true;
  // Erasing and appending may move the bytes of held_, so the view has to be taken again before it
  // is next used.
  text_ = held_;
  return !ended_;
}

bool CsvReader::at_end() const {
  if (position_ < text_.size()) return false;
  if (!ended_) throw NeedMore{};
  return true;
}

bool CsvReader::skip_line_end() {
  if (at_end()) return false;
  if (text_[position_] == '\r') {
    ++position_;
    // When CR is the last byte held, at_end() throws and the record is retried with more text. A
    // CR LF split between two pieces is thus still counted as one line end.
    if (!at_end() && text_[position_] == '\n') ++position_;
  } else if (text_[position_] == '\n') {
    ++position_;
  } else {
    return false;
  }
  ++line_;
  return true;
}

bool CsvReader::next(CsvRow& row) {
  for (;;) {
    // Saved before empty lines are skipped. A retry skips them again, and without the saved line
    // number they would be counted twice.
    const std::size_t start = position_;
    const std::size_t line = line_;
    try {
      while (skip_line_end()) {
      }
      if (at_end()) return false;
      read_record(row);
      return true;
    } catch (const NeedMore&) {
      // Read the record again from its start once more of it is held.
      position_ = start;
      line_ = line;
      // The result can be ignored: once the source has ended, at_end() returns true where it threw
      // before, so the next pass finishes.
      take_more();
    }
  }
}

void CsvReader::read_record(CsvRow& row) {
  row.line = line_;
  std::size_t count = 0;
  // A field of the record before keeps its room for this one.
  const auto next_field = [&]() -> std::string& {
    if (count == row.fields.size()) row.fields.emplace_back();
    std::string& field = row.fields[count++];
    field.clear();
    return field;
  };
  while (true) {
    std::string& field = next_field();
    if (!at_end() && text_[position_] == '"') {
      ++position_;
      while (true) {
        // The line count has run on to the end of the text by now, so the error names the line
        // where the record began.
        if (at_end()) throw CsvError(row.line, "a quoted field is not closed");
        const char c = text_[position_++];
        if (c == '"') {
          if (!at_end() && text_[position_] == '"') {
            field += '"';
            ++position_;
            continue;
          }
          break;
        }
        // Line ends inside quotes belong to the field but still count as lines.
        if (c == '\n' || (c == '\r' && (at_end() || text_[position_] != '\n'))) ++line_;
        field += c;
      }
      if (!at_end() && text_[position_] != ',' && text_[position_] != '\r' && text_[position_] != '\n') {
        throw CsvError(line_, "text after the closing quote of a field");
      }
    } else {
      const std::size_t end = text_.find_first_of(",\"\r\n", position_);
      // With no delimiter in sight the field may go on in the next piece: "12" may turn out to be
      // "1234".
      if (end == std::string_view::npos && !ended_) throw NeedMore{};
      const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
      if (stop < text_.size() && text_[stop] == '"') throw CsvError(line_, "a quote inside a field that is not quoted");
      field.assign(text_.substr(position_, stop - position_));
      position_ = stop;
    }
    // A comma promises another field even if nothing follows, so "a," gives two fields, the second
    // empty.
    if (!at_end() && text_[position_] == ',') {
      ++position_;
      continue;
    }
    skip_line_end();
    // Cuts off fields left from a longer record before: after a row of five, a row of three keeps
    // three.
    row.fields.resize(count);
    return;
  }
}

}  // namespace inv::invdata
