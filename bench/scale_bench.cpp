// The program at scale.
//
// Listing: the inventory listing over 10,000, 100,000 and 1,000,000 items
// made by `invdata generate`, printed by the program (a Program over the
// scripted keyboard, Enter for both range defaults) and by the floor (the
// same records read with the SQLite API, the same lines built with
// snprintf), both as the `program` and `floor` runs of bench_reports, each
// a process of its own so that its peak resident memory is its own. Prints
// the seconds, the cost per item, the ratio to the floor and the peak
// memory at each size, and checks that both printed the same lines.
//
// Start-up: the built inventory on a pseudo-terminal of 80 x 25, from fork
// until the main menu shows, beside a program that only starts and stops
// ncurses; in a directory of the smallest size and of the largest.
//
// Goals: the listing within 1.5 times the floor at every size; a cost per
// item at the largest size within 1.25 times the one at the smallest; peak
// memory that does not grow with the number of items (within 10 %);
// start-up within 2 times the floor.
//
//   bench_scale [LARGEST]   sizes from 10,000 up to LARGEST (default 1,000,000)
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 3;                // of each printout; the best counts
constexpr int kStartUpRuns = 10;        // of each start-up; the best and the median count
constexpr double kStartUpTimeout = 20;  // seconds

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_scale: %s\n", what.c_str());
  std::exit(1);
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Run {
  std::string output;
  long peak_kib;
};

// Runs a program to its end; its standard output and peak resident memory.
Run run(const std::vector<std::string>& command) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) die("pipe");
  const pid_t child = ::fork();
  if (child < 0) die("fork");
  if (child == 0) {
    ::dup2(pipe_ends[1], STDOUT_FILENO);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    std::vector<char*> argv;
    for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  Run result{"", 0};
  char chunk[512];
  for (ssize_t n; (n = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0;) {
    result.output.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(pipe_ends[0]);
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    die("failed: " + command[0] + " " + (command.size() > 1 ? command[1] : ""));
  }
  result.peak_kib = usage.ru_maxrss;
  return result;
}

struct Printout {
  double seconds;
  long peak_kib;
};

// The best of kRuns of one bench_reports run over the directory.
Printout best_printout(const char* who, const std::string& dir) {
  Printout best{1e9, 0};
  for (int i = 0; i < kRuns; ++i) {
    const Run r = run({BENCH_REPORTS_BINARY, who, "listing", dir});
    best.seconds = std::min(best.seconds, std::atof(r.output.c_str()));
    best.peak_kib = std::max(best.peak_kib, r.peak_kib);
  }
  return best;
}

// A working directory of `items` generated items, with the screen images and
// settings files that let the program start straight into its main menu.
std::string make_directory(const std::string& top, int items, double& generate_seconds) {
  const std::string dir = top + "/items-" + std::to_string(items);
  const auto start = Clock::now();
  run({INVDATA_BINARY, "generate", dir, std::to_string(items)});
  generate_seconds = seconds_since(start);
  for (const auto& image : fs::directory_iterator(INVENTORY_SCREEN_DIR)) {
    if (image.path().extension() == ".SCR") fs::copy_file(image.path(), dir + "/" + image.path().filename().string());
  }
  std::ofstream(dir + "/MQINVTAS.DAT", std::ios::binary) << " 0.0000 N  N \r\n";
  std::ofstream(dir + "/MQINVPCT.DAT", std::ios::binary) << " 1.1000  0.9000\r\n";
  return dir;
}

// From fork until `until` stands in the program's output on an 80 x 25
// pseudo-terminal (or, with `until` empty, until the program ends), in
// seconds; then `keys` are typed and the program is waited for.
double start_on_terminal(const char* program, const std::string& dir, const std::string& until,
                         const std::string& keys) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const auto start = Clock::now();
  const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) die("forkpty");
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", "xterm-256color", 1);
    ::execl(program, program, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string output;
  double seconds = -1;
  char chunk[4096];
  while (seconds < 0) {
    pollfd fd{master, POLLIN, 0};
    if (::poll(&fd, 1, 100) < 0 && errno != EINTR) die("poll");
    if (seconds_since(start) > kStartUpTimeout) die(std::string(program) + " did not show " + until);
    if (!(fd.revents & (POLLIN | POLLHUP))) continue;
    const ssize_t n = ::read(master, chunk, sizeof chunk);
    if (n <= 0) {
      // The other end is closed: the program has ended.
      if (!until.empty()) die(std::string(program) + " ended before showing " + until);
      seconds = seconds_since(start);
      break;
    }
    output.append(chunk, static_cast<std::size_t>(n));
    if (!until.empty() && output.find(until) != std::string::npos) seconds = seconds_since(start);
  }
  if (!keys.empty() && ::write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) die("write");
  // Drain what the program still writes, so that it never blocks on a full
  // terminal, until it closes its end.
  const auto typed = Clock::now();
  for (bool open = true; open;) {
    pollfd fd{master, POLLIN, 0};
    if (::poll(&fd, 1, 100) < 0 && errno != EINTR) die("poll");
    if (seconds_since(typed) > kStartUpTimeout) die(std::string(program) + " did not end");
    if (fd.revents & (POLLIN | POLLHUP)) open = ::read(master, chunk, sizeof chunk) > 0;
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    die(std::string(program) + " did not end well");
  }
  ::close(master);
  return seconds;
}

struct StartUp {
  double best, median;
};

StartUp time_start_up(const char* program, const std::string& dir, const std::string& until, const std::string& keys) {
  std::vector<double> times;
  for (int i = 0; i < kStartUpRuns; ++i) times.push_back(start_on_terminal(program, dir, until, keys));
  std::sort(times.begin(), times.end());
  return {times.front(), times[times.size() / 2]};
}

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
  const long largest = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  std::vector<int> sizes;
  for (int items = 10'000; items <= largest; items *= 10) sizes.push_back(items);
  if (sizes.empty()) die("usage: bench_scale [LARGEST], LARGEST at least 10000");

  std::string top = (fs::temp_directory_path() / "bench_scale-XXXXXX").string();
  if (::mkdtemp(top.data()) == nullptr) die("mkdtemp");

  std::printf("inventory listing\n%9s %9s %10s %10s %6s %11s %11s %13s %13s %s\n", "items", "generated", "program",
              "floor", "ratio", "prog/item", "floor/item", "program peak", "floor peak", "same lines");
  bool within_floor = true, same_lines = true;
  std::vector<double> program_per_item, floor_per_item;
  std::vector<long> program_peaks;
  std::vector<std::string> dirs;
  for (const int items : sizes) {
    double generated = 0;
    const std::string dir = make_directory(top, items, generated);
    dirs.push_back(dir);
    run({BENCH_REPORTS_BINARY, "program", "listing", dir});  // warms the file's pages in the page cache
    fs::remove(dir + "/PRINTER.TXT");
    const Printout program = best_printout("program", dir);
    const Printout floor = best_printout("floor", dir);
    // The program appends a printout each run; the floor writes its own once.
    const std::string printed = read_file(dir + "/PRINTER.TXT"), floor_lines = read_file(dir + "/FLOOR.TXT");
    const bool same = printed.size() == kRuns * floor_lines.size() && printed.starts_with(floor_lines);
    fs::remove(dir + "/PRINTER.TXT");
    fs::remove(dir + "/FLOOR.TXT");

    const double ratio = program.seconds / floor.seconds;
    program_per_item.push_back(program.seconds / items);
    floor_per_item.push_back(floor.seconds / items);
    program_peaks.push_back(program.peak_kib);
    within_floor = within_floor && ratio <= 1.5;
    same_lines = same_lines && same;
    std::printf("%9d %7.1f s %8.3f s %8.3f s %6.2f %8.2f us %8.2f us %9ld KiB %9ld KiB %s\n", items, generated,
                program.seconds, floor.seconds, ratio, program_per_item.back() * 1e6, floor_per_item.back() * 1e6,
                program.peak_kib, floor.peak_kib, same ? "yes" : "NO");
  }
  const double growth = program_per_item.back() / program_per_item.front();
  const double floor_growth = floor_per_item.back() / floor_per_item.front();
  const double memory_growth = static_cast<double>(program_peaks.back()) / static_cast<double>(program_peaks.front());
  std::printf("cost per item at %d items against %d: program %.2fx, floor %.2fx; peak memory %.2fx\n", sizes.back(),
              sizes.front(), growth, floor_growth, memory_growth);
  std::printf("goal: within 1.5x of the floor at every size, the same lines: %s\n",
              verdict(within_floor && same_lines));
  std::printf("goal: cost per item flat (within 1.25x): %s\n", verdict(growth <= 1.25));
  std::printf("goal: peak memory independent of the number of items (within 10%%): %s\n",
              verdict(memory_growth <= 1.10));

  std::printf("\nstart-up to the main menu on an 80 x 25 pseudo-terminal, %d runs\n%9s %14s %14s %14s %14s %6s\n",
              kStartUpRuns, "items", "program best", "median", "ncurses best", "median", "ratio");
  bool start_up_met = true;
  for (const std::size_t at : {std::size_t{0}, dirs.size() - 1}) {
    // Main-menu choice 7 ends the program.
    const StartUp program = time_start_up(INVENTORY_BINARY, dirs[at], "MAIN", "7\r");
    const StartUp floor = time_start_up(CURSES_FLOOR_BINARY, dirs[at], "", "");
    const double ratio = program.best / floor.best;
    start_up_met = start_up_met && ratio <= 2;
    std::printf("%9d %12.1f ms %12.1f ms %12.1f ms %12.1f ms %6.2f\n", sizes[at], program.best * 1e3,
                program.median * 1e3, floor.best * 1e3, floor.median * 1e3, ratio);
    if (dirs.size() == 1) break;
  }
  std::printf("goal: start-up within 2x of ncurses alone: %s\n", verdict(start_up_met));
  std::printf("(posting throughput: bench_posting)\n");
  fs::remove_all(top);
  return 0;
}
