/*
 * Drives a program in a terminal by running the tmux client as a child process for every request.
 * Typing, reading the screen, asking for the cursor and resizing all end in run(), which adds the
 * private socket's name and returns what tmux printed. The command's exit status takes another
 * way: the shell around it leaves a file in a scratch directory, and exit_status() reads that. The
 * waits poll these reads until a deadline. The constructor sets up both the server and the
 * directory, and the destructor removes them.
 */
#include "support/tmux.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace inv::test {
namespace {

constexpr std::chrono::milliseconds kPollInterval{20};
// Session main, first window, first pane. Counting from 0 holds because run() starts tmux with an
// empty configuration.
constexpr const char* kTarget = "main:0.0";

struct Ran {
  int status;
  std::string output;
};

// Runs a program without a shell and returns its exit status and output.
Ran run_program(const std::vector<std::string>& arguments) {
  int out[2];
  // Both ends close by themselves at exec. The copy that dup2 puts on standard output does not
  // inherit the flag, so it stays open for the program.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Leaves without running the exit handlers or flushing the stdio buffers copied from the
    // parent. 127 is the shell's status for a command that cannot be run.
    _exit(127);
  }
  // While the parent held this end open, the read loop below would never see the end of the
  // output.
  close(out[1]);
  std::string output;
  char buffer[4096];
  ssize_t n;
  // The output is drained before waitpid, since a child that fills the pipe blocks until someone
  // reads. A read interrupted by a signal is tried again.
  while ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program killed by signal 9 gives 137, as in a shell.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), output};
}

std::string unique_socket_name() {
  static std::atomic<int> counter{0};
  std::ostringstream name;
  // The process id separates test processes running at once, the counter separates terminals
  // within one process, and the clock helps when a process id is used again.
  name << "inv-test-" << getpid() << "-" << counter++ << "-"
       << std::chrono::steady_clock::now().time_since_epoch().count() % 1000000;
  return name.str();
}

std::string without_newline(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

Tmux::Tmux(const std::string& command, const std::string& directory) : Tmux(command, directory, Options{}) {}

Tmux::Tmux(const std::string& command, const std::string& directory, Options options)
    : options_(std::move(options)), socket_(unique_socket_name()) {
  char scratch[] = "/tmp/inv-tmux-XXXXXX";
  if (mkdtemp(scratch) == nullptr) throw std::runtime_error("cannot make a scratch directory");
  scratch_ = scratch;
  // The status is written by the shell itself: tmux can report a dead pane
  // before it knows how its process ended. The subshell keeps an "exit" of
  // the command from skipping the report.
  const std::string status_file = scratch_ + "/status";
  // The status is written under another name and then renamed, so a reader finds either no file or
  // a complete number. The newline after the command keeps a trailing shell comment in it from
  // swallowing the closing parenthesis.
  const std::string wrapped = "(\n" + command + "\n); status=$?; printf '%d' \"$status\" > '" + status_file +
                              ".new'; mv '" + status_file + ".new' '" + status_file + "'; exit $status";
  const std::string columns = std::to_string(options_.columns);
  const std::string rows = std::to_string(options_.rows);
  // The options are in force before the window exists, so its pane gets
  // the chosen TERM from the start.
  run({"start-server",
       ";",
       "set",
       "-g",
       "exit-empty",
       "off",
       ";",
       "set",
       "-g",
       "default-terminal",
       options_.term,
       ";",
       "set",
       "-g",
       "status",
       "off",
       ";",
       "set",
       "-g",
       "remain-on-exit",
       "on",
       ";",
       "set",
       "-g",
       "remain-on-exit-format",
       "",
       ";",
       "set",
       "-g",
       "default-size",
       columns + "x" + rows,
       ";",
       "new-session",
       "-d",
       "-s",
       "main",
       "-x",
       columns,
       "-y",
       rows,
       "-c",
       directory,
       wrapped});
}

Tmux::~Tmux() {
  // A nonzero status is ignored here: the server may already be gone, and an exception must not
  // leave a destructor.
  run({"kill-server"}, false);
  std::filesystem::remove_all(scratch_);
}

std::string Tmux::run(std::vector<std::string> arguments, bool check) const {
  // -u: the pane is UTF-8 whatever the test's locale says.
  arguments.insert(arguments.begin(), {"tmux", "-u", "-f", "/dev/null", "-L", socket_});
  const Ran ran = run_program(arguments);
  if (check && ran.status != 0) {
    std::string line;
    for (const auto& argument : arguments) line += argument + " ";
    throw std::runtime_error("tmux failed (" + std::to_string(ran.status) + "): " + line);
  }
  return ran.output;
}

void Tmux::send_text(std::string_view text) {
  std::string literal(text);
  // tmux reads an argument that ends in ";" as the end of its command.
  if (literal.ends_with(';')) literal.insert(literal.size() - 1, "\\");
  // With -l the text is not looked up as key names, so "Enter" is typed as five letters. A text
  // such as "a;" arrives here as "a\;".
  run({"send-keys", "-t", kTarget, "-l", literal});
}

void Tmux::send_keys(std::initializer_list<std::string_view> names) {
  std::vector<std::string> arguments = {"send-keys", "-t", kTarget};
  for (auto name : names) arguments.emplace_back(name);
  run(arguments);
}

void Tmux::send_bytes(std::string_view bytes) {
  std::vector<std::string> arguments = {"send-keys", "-t", kTarget, "-H"};
  for (unsigned char c : bytes) {
    std::ostringstream hex;
    // The loop variable is unsigned so that byte 0xC3 becomes "c3" and not a sign-extended
    // "ffffffc3"; the padding turns 0x0A into "0a".
    hex << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(c);
    arguments.push_back(hex.str());
  }
  run(arguments);
}

std::vector<std::string> Tmux::screen() const {
  std::istringstream text(run({"capture-pane", "-p", "-t", kTarget}));
  std::vector<std::string> rows;
  for (std::string line; rows.size() < static_cast<std::size_t>(options_.rows) && std::getline(text, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    rows.push_back(line);
  }
  // Fills up with empty rows when tmux returned fewer lines, so callers can index any row of the
  // window.
  rows.resize(static_cast<std::size_t>(options_.rows));
  return rows;
}

// Row 0 wraps to a huge index, so it throws std::out_of_range just as a row below the window does.
std::string Tmux::row(int row) const { return screen().at(static_cast<std::size_t>(row - 1)); }

std::string Tmux::text_at(int row, int column, std::size_t length) const {
  const std::string line = this->row(row);
  std::string text;
  std::size_t cell = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // A cell starts at every byte that is not a UTF-8 continuation byte.
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++cell;
    // Continuation bytes keep the cell number of their first byte, so a character of several bytes
    // is taken or left out whole.
    if (cell >= static_cast<std::size_t>(column) && cell < column + length) text += line[i];
  }
  // For "ABCDE", column 4 and length 4, cell ends at 5, so 2 cells are shown and 2 blanks are
  // added. A column past the end shows 0 and gives blanks only. The result never exceeds length,
  // so the subtraction below cannot wrap.
  const std::size_t shown = cell < static_cast<std::size_t>(column) ? 0 : std::min(length, cell - column + 1);
  return text + std::string(length - shown, ' ');
}

std::pair<int, int> Tmux::cursor() const {
  // Both numbers come from one request, so they describe the same moment. tmux counts from 0: "13
  // 41" becomes row 14, column 42.
  const std::string at = format("#{cursor_y} #{cursor_x}");
  const std::size_t blank = at.find(' ');
  return {std::stoi(at.substr(0, blank)) + 1, std::stoi(at.substr(blank + 1)) + 1};
}

bool Tmux::cursor_reaches(int row, int column, std::chrono::milliseconds timeout) const {
  return wait_until([&] { return cursor() == std::pair{row, column}; }, timeout);
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(kPollInterval);
  }
  // One last look, for a condition that came true during the final sleep; with a timeout of zero
  // it is the only one.
  return condition();
}

std::string run_command(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  // A failed start looks the same to the caller as a command that printed nothing, and the
  // command's exit status is not passed on.
  if (pipe == nullptr) return output;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
  ::pclose(pipe);
  return output;
}

bool Tmux::enter(std::string_view text, std::string_view shows) {
  send_text(text);
  send_keys({"Enter"});
  // Text that was already on the screen before Enter satisfies this wait at once, so `shows`
  // should be something only the next screen has.
  return wait_for_text(shows);
}

bool Tmux::wait_for_text(std::string_view text, std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    for (const auto& line : screen()) {
      // The search stays within one row, so text that wraps onto the next is not found. Trailing
      // blanks are already gone from the row.
      if (line.find(text) != std::string::npos) return true;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::string Tmux::format(std::string_view format) const {
  return without_newline(run({"display-message", "-p", "-t", kTarget, std::string(format)}));
}

void Tmux::resize(int columns, int rows) {
  run({"resize-window", "-t", "main:0", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  // Changed only after tmux has accepted the size, because run() throws otherwise; screen() cuts
  // and pads to these rows.
  options_.columns = columns;
  options_.rows = rows;
}

bool Tmux::exited() const { return exit_status().has_value(); }

std::optional<int> Tmux::exit_status() const {
  std::ifstream file(scratch_ + "/status");
  int status = 0;
  // Until the shell has renamed its file into place the read fails, which means the command is
  // still running.
  if (file >> status) return status;
  return std::nullopt;
}

std::optional<int> Tmux::wait_for_exit(std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Tests whether there is a status, not its value, so an exit with 0 ends the wait too.
    if (auto status = exit_status()) return status;
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace inv::test
