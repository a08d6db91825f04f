// What the benchmarks share: child processes with their peak memory, the
// program on a pseudo-terminal, interleaved pairs of program and floor runs
// summed up as medians with their spread, and the load of the machine they
// ran on.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scripted.h"

namespace inv::bench {

using Clock = std::chrono::steady_clock;

// The scripted keyboard with the real clock, for the program as it runs for
// people: long work commits and redraws its count by the time it takes.
class RealClockBackend : public platform::ScriptedBackend {
 public:
  using ScriptedBackend::ScriptedBackend;
  Clock::time_point now() override { return Clock::now(); }
};

[[noreturn]] void die(const std::string& what);
double seconds_since(Clock::time_point start);
std::string read_file(const std::string& path);
// A new directory under the temporary directory, named after `name`.
std::string temporary_directory(const std::string& name);

// The one-minute load average and the processors, as "load 3.4 on 15 processors".
std::string machine_load();

struct ChildRun {
  std::string output;  // what it wrote to its standard output
  long peak_kib = 0;   // its peak resident memory
};
// Runs a program (argv[0] is its path) to its end; dies unless it ends with 0.
ChildRun run_child(const std::vector<std::string>& argv);
// The path of the running benchmark, to run itself as a child.
std::string self();

// One timed run of each side: seconds, and the peak memory when it was a
// child of its own (0 otherwise).
struct Timing {
  double seconds = 0;
  long peak_kib = 0;
};

// The program and its floor, run in interleaved pairs (the side that goes
// first alternates) so that a change in the machine's load falls on both.
struct Pairs {
  std::vector<Timing> program, floor;

  double program_median() const;
  double floor_median() const;
  long program_peak_kib() const;
  long floor_peak_kib() const;
  // The median of the pairs' ratios, and the lowest and highest of them.
  double ratio() const;
  double lowest_ratio() const;
  double highest_ratio() const;
};
// after_pair, when given, runs after both sides of each pair (to compare
// what they wrote).
Pairs run_pairs(int count, const std::function<Timing()>& program, const std::function<Timing()>& floor,
                const std::function<void()>& after_pair = {});

// A report figure as the floors build it: rounded by std::to_chars, a comma
// between each three integer digits, right-aligned in `width`, or "%" and the
// whole figure when it does not fit; no sign when it rounds to zero.
void put_number(std::string& line, double value, int width, int decimals);

// True when two SQLite files give the same rows, column by column as bytes,
// for the query; read side by side, never held whole, so that the
// benchmark stays small for the children it starts (a child forked from a
// large process would count its pages in its peak memory).
bool same_rows(const std::string& path, const std::string& other_path, const std::string& sql);

// "1.23 (1.10-1.41)": the median ratio and its spread.
std::string ratio_text(const Pairs& pairs);
const char* verdict(bool met);

// A program on an 80 x 25 pseudo-terminal of its own, started in a
// directory, that the benchmark types at and reads.
class PtyProgram {
 public:
  PtyProgram(const std::string& program, const std::string& directory, const std::string& term = "xterm-256color");
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  void type(std::string_view keys);
  // Reads the program's output until `text` shows in what it wrote after
  // the mark; dies after `timeout`. Returns when the text was seen.
  Clock::time_point wait_for(std::string_view text, std::chrono::seconds timeout = std::chrono::seconds(120));
  // Everything written from now on is what wait_for looks at.
  void mark() { mark_ = output_.size(); }
  // Waits for the program to end (reading what it still writes); dies
  // unless it ends with 0.
  void wait_for_end();
  Clock::time_point started() const { return started_; }

 private:
  // Reads what is there within `timeout`; false once the program has closed its end.
  bool read_some(int timeout_ms);

  int master_ = -1;
  pid_t child_ = -1;
  Clock::time_point started_;
  std::string output_;
  std::size_t mark_ = 0;
};

}  // namespace inv::bench
