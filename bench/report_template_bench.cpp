// Formats the lines of a 1,000,000-item listing with the report templates
// and prints the time per line. Goal: well under a microsecond a line, so
// that formatting is never what a long report waits for.
#include <chrono>
#include <cstdio>
#include <string>

#include "data/report_template.h"

int main() {
  using Clock = std::chrono::steady_clock;
  const inv::data::Template first(R"(\          \   \                       \   \ \  ###,###,###.##    #,###,###.##)");
  const inv::data::Template second(R"(                 \             \                ###,###,###.## ###,###,###.###)");
  constexpr int kItems = 1'000'000;

  std::string line;
  std::size_t bytes = 0;  // keeps the work from being optimised away
  const auto start = Clock::now();
  for (int i = 0; i < kItems; ++i) {
    const double on_hand = i * 1.25 - 5000.005;
    first.format_into(line, {"A-100", "WIDGET, BLUE, LARGE", "EA", on_hand, i * 0.37});
    bytes += line.size();
    second.format_into(line, {"SHELF 12", i * 3.5, i * 0.001 + 2.675});
    bytes += line.size();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%d lines in %.3f s: %.0f ns a line (%zu bytes)\n", 2 * kItems, seconds, seconds * 1e9 / (2.0 * kItems),
              bytes);
  return 0;
}
