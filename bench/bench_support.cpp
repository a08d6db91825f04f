/*
 * Runs the work to be measured and sums up its timings. run_child and PtyProgram start the
 * processes, run_pairs collects one Timing per side and pair, and the Pairs methods work out
 * medians, peaks and ratios from those vectors anew at each call. PtyProgram gathers all terminal
 * output in one growing string; a caller marks a position, types, and waits for text after the
 * mark. Failures end the benchmark through die, so callers get no error codes.
 */
#include "bench_support.h"

#include <poll.h>
#include <pty.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace inv::bench {
namespace {

// Sorts its own copy, so the runs keep their order. An even count takes the mean of the middle
// two: 1, 2, 4, 9 gives 3.
double median_of(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<double> seconds_of(const std::vector<Timing>& timings) {
  std::vector<double> seconds;
  for (const Timing& timing : timings) seconds.push_back(timing.seconds);
  return seconds;
}

long peak_of(const std::vector<Timing>& timings) {
  long peak = 0;
  for (const Timing& timing : timings) peak = std::max(peak, timing.peak_kib);
  return peak;
}

// Each run is divided by the floor run of its own pair, so load that slows both sides cancels out:
// 6 s over 3 s and 12 s over 6 s are both 2. Sorted, so that the lowest and highest ratios stand
// at the ends.
std::vector<double> ratios_of(const Pairs& pairs) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < pairs.program.size() && i < pairs.floor.size(); ++i) {
    ratios.push_back(pairs.program[i].seconds / pairs.floor[i].seconds);
  }
  std::sort(ratios.begin(), ratios.end());
  return ratios;
}

}  // namespace

void die(const std::string& what) {
  std::fprintf(stderr, "benchmark: %s\n", what.c_str());
  std::exit(1);
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string temporary_directory(const std::string& name) {
  std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
  // mkdtemp writes the chosen name over the X's in place, so pattern then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) die("cannot make a temporary directory");
  return pattern;
}

// Reports a load of 0 when /proc/loadavg cannot be opened or parsed.
std::string machine_load() {
  double load = 0;
  if (std::FILE* in = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(in, "%lf", &load) != 1) load = 0;
    std::fclose(in);
  }
  char text[64];
  std::snprintf(text, sizeof text, "load %.1f on %u processors", load, std::thread::hardware_concurrency());
  return text;
}

// The link gives the full path of the executable, whatever argv[0] or the working directory is.
std::string self() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// argv[0] must be a path, as execv does not search PATH. Only standard output is captured;
// standard error stays the benchmark's own. A failed execv leaves with 127, which the parent
// treats like any other failure.
ChildRun run_child(const std::vector<std::string>& argv) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) die("pipe");
  const pid_t child = ::fork();
  if (child < 0) die("fork");
  if (child == 0) {
    ::dup2(pipe_ends[1], STDOUT_FILENO);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    std::vector<char*> words;
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    ::execv(words[0], words.data());
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  // The output is drained before the wait, because a child that filled the pipe would block and
  // never end. The parent's write end has to be closed by now, or read would never see the end of
  // the file.
  ChildRun run;
  char chunk[4096];
  for (ssize_t n; (n = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0;)
    run.output.append(chunk, static_cast<std::size_t>(n));
  ::close(pipe_ends[0]);
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this one child, where getrusage would give the largest of all
  // children so far.
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string command;
    for (const std::string& word : argv) command += " " + word;
    die("failed:" + command);
  }
  // Linux counts ru_maxrss in KiB, so it needs no conversion.
  run.peak_kib = usage.ru_maxrss;
  return run;
}

double Pairs::program_median() const { return median_of(seconds_of(program)); }
double Pairs::floor_median() const { return median_of(seconds_of(floor)); }
long Pairs::program_peak_kib() const { return peak_of(program); }
long Pairs::floor_peak_kib() const { return peak_of(floor); }
double Pairs::ratio() const { return median_of(ratios_of(*this)); }
// Needs at least one complete pair, as does highest_ratio, because an empty vector has no front or
// back.
double Pairs::lowest_ratio() const { return ratios_of(*this).front(); }
double Pairs::highest_ratio() const { return ratios_of(*this).back(); }

// Whichever side runs first, index i of both vectors belongs to the same pair, which the ratios
// rely on.
Pairs run_pairs(int count, const std::function<Timing()>& program, const std::function<Timing()>& floor,
                const std::function<void()>& after_pair) {
  Pairs pairs;
  for (int i = 0; i < count; ++i) {
    if (i % 2 == 0) {
      pairs.program.push_back(program());
      pairs.floor.push_back(floor());
    } else {
      pairs.floor.push_back(floor());
      pairs.program.push_back(program());
    }
    if (after_pair) after_pair();
  }
  return pairs;
}

// For example, -1234567.891 with 2 decimals becomes -1,234,567.89, which is 13 characters: a width
// of 14 puts one space before it, a width of 12 a "%".
void put_number(std::string& line, double value, int width, int decimals) {
  char plain[64];
  const char* end = std::to_chars(plain, plain + sizeof plain, value, std::chars_format::fixed, decimals).ptr;
  const char* digits = plain[0] == '-' ? plain + 1 : plain;
  const bool negative = digits != plain && std::strspn(digits, "0.") != static_cast<std::size_t>(end - digits);
  const char* point = std::find(digits, end, '.');
  const int integers = static_cast<int>(point - digits);
  char grouped[96];
  int n = 0;
  if (negative) grouped[n++] = '-';
  for (int i = 0; i < integers; ++i) {
    // A comma goes in where the integer digits still to come are a multiple of three: with 7
    // digits, before those at index 1 and 4.
    if (i > 0 && (integers - i) % 3 == 0) grouped[n++] = ',';
    grouped[n++] = digits[i];
  }
  for (const char* p = point; p != end; ++p) grouped[n++] = *p;
  if (n > width) {
    line += '%';
  } else {
    line.append(static_cast<std::size_t>(width - n), ' ');
  }
  line.append(grouped, static_cast<std::size_t>(n));
}

bool same_rows(const std::string& path, const std::string& other_path, const std::string& sql) {
  sqlite3* dbs[2] = {nullptr, nullptr};
  sqlite3_stmt* selects[2] = {nullptr, nullptr};
  const std::string* paths[2] = {&path, &other_path};
  for (int i = 0; i < 2; ++i) {
    if (sqlite3_open_v2(paths[i]->c_str(), &dbs[i], SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(dbs[i], sql.c_str(), -1, &selects[i], nullptr) != SQLITE_OK) {
      die("cannot read " + *paths[i]);
    }
  }
  bool same = true;
  for (;;) {
    const int a = sqlite3_step(selects[0]);
    const int b = sqlite3_step(selects[1]);
    // When one query runs out first, SQLITE_DONE meets SQLITE_ROW, so a missing row at the end
    // counts as a difference.
    if (a != b) same = false;
    if (!same || a != SQLITE_ROW) break;
    for (int column = 0; column < sqlite3_column_count(selects[0]) && same; ++column) {
      // Sizes are compared first so that memcmp stays within both values. SQLite turns integer
      // columns into their decimal text here, so they compare as bytes too.
      const int size = sqlite3_column_bytes(selects[0], column);
      same = size == sqlite3_column_bytes(selects[1], column) &&
             std::memcmp(sqlite3_column_blob(selects[0], column), sqlite3_column_blob(selects[1], column),
                         static_cast<std::size_t>(size)) == 0;
    }
  }
  for (int i = 0; i < 2; ++i) {
    // Statements go before their connection, since sqlite3_close refuses to close one that still
    // has statements.
    sqlite3_finalize(selects[i]);
    sqlite3_close(dbs[i]);
  }
  return same;
}

std::string ratio_text(const Pairs& pairs) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", pairs.ratio(), pairs.lowest_ratio(), pairs.highest_ratio());
  return text;
}

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

// The program is started after the change of directory, so a relative path would be looked up from
// there.
PtyProgram::PtyProgram(const std::string& program, const std::string& directory, const std::string& term) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  // Taken before the fork, so that times measured from started() include the cold start.
  started_ = Clock::now();
  // The size is set before the program runs, so its first screen is already laid out for 80 x 25.
  child_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (child_ < 0) die("forkpty");
  if (child_ == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", term.c_str(), 1);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
}

PtyProgram::~PtyProgram() {
  // wait_for_end sets child_ to -1 once it has reaped the program. The test matters because kill
  // with -1 would signal every process the user may signal.
  if (child_ > 0) {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  ::close(master_);
}

void PtyProgram::type(std::string_view keys) {
  if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) die("cannot type");
}

bool PtyProgram::read_some(int timeout_ms) {
  pollfd fd{master_, POLLIN, 0};
  if (::poll(&fd, 1, timeout_ms) < 0 && errno != EINTR) die("poll");
  // A timeout or an interrupted poll leaves no events and still returns true, so the caller can
  // check its own deadline.
  if (!(fd.revents & (POLLIN | POLLHUP))) return true;
  char chunk[65536];
  const ssize_t n = ::read(master_, chunk, sizeof chunk);
  // Once the program's side is closed, Linux fails the read with EIO instead of returning 0, so
  // both count as the end.
  if (n <= 0) return false;
  output_.append(chunk, static_cast<std::size_t>(n));
  return true;
}

Clock::time_point PtyProgram::wait_for(std::string_view text, std::chrono::seconds timeout) {
  const auto end = Clock::now() + timeout;
  // Searches from the mark again after each read, so text split between two reads is still found.
  // It matches raw output, so escape sequences within the text would prevent a match.
  while (output_.find(text, mark_) == std::string::npos) {
    if (Clock::now() > end) die("the program did not show " + std::string(text));
    if (!read_some(100)) die("the program ended before showing " + std::string(text));
  }
  return Clock::now();
}

void PtyProgram::wait_for_end() {
  const auto end = Clock::now() + std::chrono::seconds(60);
  // Reading goes on because a program blocked on a full terminal buffer could not end.
  while (read_some(100)) {
    if (Clock::now() > end) die("the program did not end");
  }
  int status = 0;
  if (::waitpid(child_, &status, 0) != child_ || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    die("the program did not end well");
  }
  child_ = -1;
}

}  // namespace inv::bench
