// Formats the first two lines of a 1,000,000-item listing with the report
// templates, beside a floor that builds the same lines by hand with
// std::to_chars. The lines of both are compared, line by line, after the
// timed runs. Medians of interleaved pairs with the spread of their ratios.
// Goal: the templates within 1.2 times the floor, so that formatting is
// never what a long report waits for.
//
//   bench_report_template [PAIRS]   (default 7)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_support.h"
#include "data/report_template.h"

namespace {

using namespace inv;
constexpr int kItems = 1'000'000;

// In quarters and eighths: no figure is a rounding tie, which std::to_chars
// settles by the binary value and the templates by 15 significant digits.
struct Values {
  double on_hand, minimum, on_order, last_cost;
};
Values values_at(int i) { return {i * 1.25 - 5000.5, (i % 4000) * 0.25, i * 0.5, i * 0.125 + 2.5}; }

const data::Template kFirst(R"(\          \   \                       \   \ \  ###,###,###.##    #,###,###.##)");
const data::Template kSecond(R"(                 \             \                ###,###,###.## ###,###,###.###)");

template <class Line>
std::size_t format_all(Line line) {
  std::string out;
  std::size_t bytes = 0;  // keeps the work from being optimised away
  for (int i = 0; i < kItems; ++i) {
    line(out, i, 0);
    bytes += out.size();
    line(out, i, 1);
    bytes += out.size();
  }
  return bytes;
}

void program_line(std::string& out, int i, int which) {
  const Values v = values_at(i);
  if (which == 0) {
    kFirst.format_into(out, {"A-100", "WIDGET, BLUE, LARGE", "EA", v.on_hand, v.minimum});
  } else {
    kSecond.format_into(out, {"SHELF 12", v.on_order, v.last_cost});
  }
}

void put_text(std::string& line, std::string_view text, std::size_t width) {
  line.append(text.substr(0, width));
  line.append(width - std::min(width, text.size()), ' ');
}

void floor_line(std::string& out, int i, int which) {
  const Values v = values_at(i);
  out.clear();
  if (which == 0) {
    put_text(out, "A-100", 12);
    out.append(3, ' ');
    put_text(out, "WIDGET, BLUE, LARGE", 25);
    out.append(3, ' ');
    put_text(out, "EA", 3);
    out.append(2, ' ');
    bench::put_number(out, v.on_hand, 14, 2);
    out.append(4, ' ');
    bench::put_number(out, v.minimum, 12, 2);
  } else {
    out.append(17, ' ');
    put_text(out, "SHELF 12", 15);
    out.append(16, ' ');
    bench::put_number(out, v.on_order, 14, 2);
    out.append(1, ' ');
    bench::put_number(out, v.last_cost, 15, 3);
  }
}

bench::Timing timed(void (*line)(std::string&, int, int)) {
  const auto start = bench::Clock::now();
  const std::size_t bytes = format_all(line);
  const double seconds = bench::seconds_since(start);
  if (bytes == 0) bench::die("nothing formatted");
  return {seconds, 0};
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::atoi(argv[1]) : 7;
  if (pairs < 1) bench::die("usage: bench_report_template [PAIRS]");
  std::printf("two listing lines for each of %d items, medians of %d interleaved pairs; %s\n", kItems, pairs,
              bench::machine_load().c_str());
  const bench::Pairs measured = bench::run_pairs(
      pairs, [] { return timed(program_line); }, [] { return timed(floor_line); });
  std::string program, floor;
  long differing = 0;
  for (int i = 0; i < kItems; ++i) {
    for (int which = 0; which < 2; ++which) {
      program_line(program, i, which);
      floor_line(floor, i, which);
      if (program != floor && ++differing == 1) {
        std::printf("first difference, item %d:\n  program [%s]\n  floor   [%s]\n", i, program.c_str(), floor.c_str());
      }
    }
  }
  std::printf("templates %.1f ns a line, floor %.1f ns a line, ratio %s; lines that differ: %ld\n",
              measured.program_median() * 1e9 / (2.0 * kItems), measured.floor_median() * 1e9 / (2.0 * kItems),
              bench::ratio_text(measured).c_str(), differing);
  std::printf("%s at the end\ngoal: the templates within 1.2x of the floor, the same lines: %s\n",
              bench::machine_load().c_str(), bench::verdict(measured.ratio() <= 1.2 && differing == 0));
  return 0;
}
