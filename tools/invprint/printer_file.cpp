/*
 * Splits a printer file into reports and reads a report's lines back. index_reports() goes through
 * the file once, recognises each four-line header by its title line and notes where every report
 * starts and how long it is, without keeping its text. for_each_line() later seeks to such a
 * stretch and hands out its lines. Both read through LineReader, so they agree on what a line is.
 */
#include "printer_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "platform/cp437.h"

namespace inv::invprint {
namespace {

constexpr std::string_view kMark = "* * *";
const std::string kSeparator(78, '=');

struct Line {
  std::string text;  // at most kLineKept bytes of it
  std::uint64_t offset = 0;
  bool terminated = false;
};

// The lines of a stretch of the file, ended by CR LF. A lone CR or LF is a
// byte of its line like any other.
class LineReader {
 public:
  // The stream may have been used by an earlier reader, so its end-of-file state is cleared first;
  // a seek on a failed stream would fail too.
  LineReader(std::istream& in, std::uint64_t offset, std::uint64_t size) : in_(in), offset_(offset), left_(size) {
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    if (!in_) throw std::runtime_error("cannot read the printer file");
  }

  // Gathers one line across as many chunks as it takes. False means that no byte was left; a last
  // line without CR LF is still returned, with `terminated` false.
  bool next(Line& line) {
    line.text.clear();
    line.offset = offset_;
    line.terminated = false;
    bool any = false;
    bool after_cr = false;
    for (;;) {
      if (position_ == chunk_.size() && !fill()) return any;
      any = true;
      const char* start = chunk_.data() + position_;
      const std::size_t available = chunk_.size() - position_;
      const void* found = std::memchr(start, '\n', available);
      const std::size_t length = found ? static_cast<const char*>(found) - start : available;
      // Left alone when no byte stands before the LF, so a CR that ended one chunk still counts
      // when the LF opens the next.
      if (length > 0) after_cr = start[length - 1] == '\r';
      keep(line, start, length);
      consume(length);
      if (!found) continue;
      consume(1);
      if (after_cr) {
        // The CR was kept like any other byte and is dropped here. In a line longer than kLineKept
        // it was already cut off, and pop_back() would take a real character instead.
        if (!line.text.empty() && line_length_ <= kLineKept) line.text.pop_back();
        line.terminated = true;
        line_length_ = 0;
        return true;
      }
      keep(line, "\n", 1);
    }
  }

 private:
  bool fill() {
    if (left_ == 0) return false;
    // Reads at most 1 MiB and not past the stretch, so bytes that a station adds meanwhile are not
    // seen. Fewer bytes than asked for means the file has become shorter, which is an error.
    chunk_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left_, 1 << 20)));
    in_.read(chunk_.data(), static_cast<std::streamsize>(chunk_.size()));
    if (static_cast<std::size_t>(in_.gcount()) != chunk_.size())
      throw std::runtime_error("cannot read the printer file");
    left_ -= chunk_.size();
    position_ = 0;
    return true;
  }
  // Counts the full length but stores no more than kLineKept bytes, so a file without line ends
  // cannot fill the memory.
  void keep(Line& line, const char* bytes, std::size_t length) {
    line_length_ += length;
    const std::size_t room = kLineKept - std::min(kLineKept, line.text.size());
    line.text.append(bytes, std::min(room, length));
  }
  void consume(std::size_t length) {
    position_ += length;
    offset_ += length;
  }

  std::istream& in_;
  std::uint64_t offset_;
  std::uint64_t left_;
  std::string chunk_;
  std::size_t position_ = 0;
  std::size_t line_length_ = 0;
};

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A title line is blanks, "* * *", the report's name, "* * *" and the date.
// No column heading or report line starts that way.
bool parse_title_line(std::string_view line, PrintedReport& report) {
  // "  * * * STOCK * * * MAY" gives the title STOCK and the date MAY. A line with one mark, or
  // with nothing between the two, is refused, and `report` is changed only on success.
  const auto open = line.find(kMark);
  if (open == std::string_view::npos || line.find_first_not_of(' ') != open) return false;
  const auto close = line.find(kMark, open + kMark.size());
  if (close == std::string_view::npos) return false;
  const std::string_view title = trimmed(line.substr(open + kMark.size(), close - open - kMark.size()));
  if (title.empty()) return false;
  report.title = title;
  report.date = trimmed(line.substr(close + kMark.size()));
  return true;
}

}  // namespace

std::vector<PrintedReport> index_reports(std::istream& in, std::uint64_t size) {
  std::vector<PrintedReport> reports;
  PrintedReport current;  // starts as the entry for what stands before any header
  // The three lines before the one just read: the opening of a header when
  // they are "   ", "" and the separator.
  std::array<Line, 3> before;
  std::uint64_t number = 0;  // of the line just read

  const auto close_current = [&](std::uint64_t end_offset, std::uint64_t end_line) {
    current.size = end_offset - current.offset;
    current.lines = end_line - current.first_line;
    if (current.lines > 0) reports.push_back(current);
  };

  LineReader reader(in, 0, size);
  Line line;
  PrintedReport heading;
  while (reader.next(line)) {
    ++number;
    if (number > 3 && before[0].text == "   " && before[1].text.empty() && before[2].text == kSeparator &&
        parse_title_line(line.text, heading)) {
      close_current(before[0].offset, number - 3);
      current = heading;
      current.offset = before[0].offset;
      current.first_line = number - 3;
    }
    // Overwritten for each line, so it ends up telling whether the report's last line was cut off.
    current.ends_inside_line = !line.terminated;
    std::rotate(before.begin(), before.begin() + 1, before.end());
    before.back() = std::move(line);
    line = Line{};
  }
  close_current(size, number + 1);
  return reports;
}

std::string as_utf8(std::string_view cp437) {
  std::string text;
  for (char byte : cp437) text.append(platform::cp437_glyph(static_cast<std::uint8_t>(byte)));
  return text;
}

std::string report_name(const PrintedReport& report) {
  // An empty title marks the stretch before any header, since parse_title_line() refuses a header
  // without a name.
  if (report.title.empty()) return "lines before the first report";
  return as_utf8(report.date.empty() ? report.title : report.title + " " + report.date);
}

// The view passed to `line` holds until the callback returns, as the next line reuses the buffer.
// Lines longer than kLineKept arrive cut.
void for_each_line(std::istream& in, const PrintedReport& report, const std::function<void(std::string_view)>& line) {
  LineReader reader(in, report.offset, report.size);
  Line next;
  while (reader.next(next)) line(next.text);
}

}  // namespace inv::invprint
