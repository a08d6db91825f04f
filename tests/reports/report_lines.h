// Helpers of the report tests: printed lines built column by column, and
// the pages of a printout.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace inv::test {

// A printed line of a given width, filled in by columns counted from 1.
class Line : public std::string {
 public:
  explicit Line(std::size_t width) : std::string(width, ' ') {}
  // Text that starts at the column.
  Line& at(std::size_t column, std::string_view text) {
    replace(column - 1, text.size(), text);
    return *this;
  }
  // Text that ends at the column, as numbers do.
  Line& ending(std::size_t column, std::string_view text) { return at(column + 1 - text.size(), text); }
};

inline const std::string kSeparatorLine(78, '=');

// The printout cut into pages of 66 lines; a short last page is kept as it is.
inline std::vector<std::vector<std::string>> pages_of(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::string>> pages;
  for (std::size_t at = 0; at < lines.size(); at += 66) {
    const std::size_t end = at + 66 < lines.size() ? at + 66 : lines.size();
    pages.emplace_back(lines.begin() + static_cast<std::ptrdiff_t>(at),
                       lines.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return pages;
}

// How many lines of each page start with the prefix.
inline std::vector<int> count_per_page(const std::vector<std::string>& lines, std::string_view prefix) {
  std::vector<int> counts;
  for (const auto& page : pages_of(lines)) {
    int n = 0;
    for (const auto& line : page) n += line.starts_with(prefix) ? 1 : 0;
    counts.push_back(n);
  }
  return counts;
}

// The expected printout of a report on one page: the lines given, then empty
// lines up to 66.
inline std::vector<std::string> one_page(std::vector<std::string> lines) {
  lines.resize(66);
  return lines;
}

}  // namespace inv::test
