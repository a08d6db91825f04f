// The reports held in a printer file. Each report starts with its first-page
// header ("   ", an empty line, 78 "=", then the title line with its "* * *"
// marks) and a complete report ends with its last page filled to 66 lines,
// so the file divides into reports without knowing which reports they are.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace inv::invprint {

inline constexpr std::uint64_t kPageLines = 66;
// A line is kept to this many bytes; a page shows fewer, and a printer file
// damaged into one endless line must not fill the memory.
inline constexpr std::size_t kLineKept = 4096;

struct PrintedReport {
  std::string title;             // e.g. "PURCHASES REPORT"; empty for lines before any report
  std::string date;              // what the title line shows after the title
  std::uint64_t offset = 0;      // of its first byte in the file
  std::uint64_t size = 0;        // in bytes
  std::uint64_t first_line = 1;  // counted from 1 in the file
  std::uint64_t lines = 0;
  bool ends_inside_line = false;  // the file ends before the CR LF of its last line

  std::uint64_t pages() const { return (lines + kPageLines - 1) / kPageLines; }
  // Lines on its last page.
  std::uint64_t last_page_lines() const { return lines - (pages() - 1) * kPageLines; }
  bool complete() const { return !title.empty() && !ends_inside_line && lines % kPageLines == 0; }
};

// Divides the first `size` bytes of a printer file into reports. What the
// file holds before the first header is an entry without a title.
std::vector<PrintedReport> index_reports(std::istream& in, std::uint64_t size);

// The report's title and date as UTF-8, for people and for PDF viewers.
std::string report_name(const PrintedReport& report);
// Code page 437 text as UTF-8, each byte its glyph.
std::string as_utf8(std::string_view cp437);

// Calls `line` with each line of a report, without its CR LF.
void for_each_line(std::istream& in, const PrintedReport& report, const std::function<void(std::string_view)>& line);

}  // namespace inv::invprint
