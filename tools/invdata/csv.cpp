#include "csv.h"

namespace inv::invdata {
namespace {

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

bool CsvReader::skip_line_end() {
  if (position_ >= text_.size()) return false;
  if (text_[position_] == '\r') {
    ++position_;
    if (position_ < text_.size() && text_[position_] == '\n') ++position_;
  } else if (text_[position_] == '\n') {
    ++position_;
  } else {
    return false;
  }
  ++line_;
  return true;
}

bool CsvReader::next(CsvRow& row) {
  while (skip_line_end()) {
  }
  if (position_ >= text_.size()) return false;

  row.line = line_;
  row.fields.clear();
  const std::size_t size = text_.size();
  while (true) {
    std::string field;
    if (position_ < size && text_[position_] == '"') {
      ++position_;
      while (true) {
        if (position_ >= size) throw CsvError(row.line, "a quoted field is not closed");
        const char c = text_[position_++];
        if (c == '"') {
          if (position_ < size && text_[position_] == '"') {
            field += '"';
            ++position_;
            continue;
          }
          break;
        }
        // Line ends inside quotes belong to the field but still count as lines.
        if (c == '\n' || (c == '\r' && (position_ >= size || text_[position_] != '\n'))) ++line_;
        field += c;
      }
      if (position_ < size && text_[position_] != ',' && text_[position_] != '\r' && text_[position_] != '\n') {
        throw CsvError(line_, "text after the closing quote of a field");
      }
    } else {
      const std::size_t end = text_.find_first_of(",\"\r\n", position_);
      const std::size_t stop = end == std::string_view::npos ? size : end;
      if (stop < size && text_[stop] == '"') throw CsvError(line_, "a quote inside a field that is not quoted");
      field.assign(text_.substr(position_, stop - position_));
      position_ = stop;
    }
    row.fields.push_back(std::move(field));
    if (position_ < size && text_[position_] == ',') {
      ++position_;
      continue;
    }
    skip_line_end();
    return true;
  }
}

}  // namespace inv::invdata
