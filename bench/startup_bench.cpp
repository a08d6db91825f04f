// Start-up: the built program on an 80 x 25 pseudo-terminal, from fork until
// its main menu stands in what it wrote, beside bench_startup_floor, which
// opens the same files and draws the same menu the plainest way (see
// startup_floor.cpp), timed the same way. Both are then ended with 7 and
// Enter. In a directory of 10,000 generated items and in one of LARGEST.
// The figures are medians of interleaved pairs with the spread of their
// ratios. Goal: the program within 1.2 times the floor.
//
//   bench_startup [LARGEST] [PAIRS]   (defaults 1,000,000 and 15)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

namespace fs = std::filesystem;
using namespace inv;

// A directory of generated items with the screen images and settings files
// that let the program start straight into its main menu.
std::string make_directory(const std::string& top, long items) {
  const std::string dir = top + "/items-" + std::to_string(items);
  bench::run_child({INVDATA_BINARY, "generate", dir, std::to_string(items)});
  for (const auto& image : fs::directory_iterator(INVENTORY_SCREEN_DIR)) {
    if (image.path().extension() == ".SCR") fs::copy_file(image.path(), dir + "/" + image.path().filename().string());
  }
  std::ofstream(dir + "/MQINVTAS.DAT", std::ios::binary) << " 0.0000 N  N \r\n";
  std::ofstream(dir + "/MQINVPCT.DAT", std::ios::binary) << " 1.1000  0.9000\r\n";
  return dir;
}

bench::Timing start_up(const char* program, const std::string& dir) {
  bench::PtyProgram started(program, dir);
  const auto shown = started.wait_for("MAIN", std::chrono::seconds(20));
  started.type("7\r");
  started.wait_for_end();
  return {std::chrono::duration<double>(shown - started.started()).count(), 0};
}

}  // namespace

int main(int argc, char** argv) {
  const long largest = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  const int pairs = argc > 2 ? std::atoi(argv[2]) : 15;
  if (largest < 10'000 || pairs < 1) bench::die("usage: bench_startup [LARGEST] [PAIRS]");
  const std::string top = bench::temporary_directory("bench_startup");
  std::printf("start-up to the main menu on an 80 x 25 pseudo-terminal, medians of %d interleaved pairs; %s\n", pairs,
              bench::machine_load().c_str());
  std::printf("%9s %12s %12s %-18s\n", "items", "program", "floor", "ratio (spread)");
  bool met = true;
  for (const long items : std::vector<long>{10'000, largest}) {
    const std::string dir = make_directory(top, items);
    start_up(INVENTORY_BINARY, dir);  // warms the page cache
    const bench::Pairs measured = bench::run_pairs(
        pairs, [&] { return start_up(INVENTORY_BINARY, dir); }, [&] { return start_up(STARTUP_FLOOR_BINARY, dir); });
    met = met && measured.ratio() <= 1.2;
    std::printf("%9ld %9.2f ms %9.2f ms %-18s\n", items, measured.program_median() * 1e3, measured.floor_median() * 1e3,
                bench::ratio_text(measured).c_str());
    if (largest == 10'000) break;
  }
  std::printf("%s at the end\ngoal: start-up within 1.2x of the floor: %s\n", bench::machine_load().c_str(),
              bench::verdict(met));
  fs::remove_all(top);
  return 0;
}
