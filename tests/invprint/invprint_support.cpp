/*
 * Makes printer-file contents for the tests and runs programs, collecting their exit status and
 * both output streams. Text goes from report_lines through printer_bytes into a file that the test
 * writes. Both invprint and run_program build an environment and hand it to spawn, which waits for
 * the child before reading its output. The scratch folder is named after the test process alone,
 * so runs within one process must follow one another and not overlap.
 */
#include "invprint/invprint_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace inv::test {
namespace {

// Binary mode keeps each byte as written; a file that can't be opened reads as an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Output goes to files, not pipes, so a child that writes a lot to either stream never blocks
// waiting for a reader.
Outcome spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  const auto scratch = std::filesystem::temp_directory_path() / ("invprint-run-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch);
  const std::string out = (scratch / "out").string(), err = (scratch / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A program that reads its input meets the end of file at once instead of waiting on the
  // terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args, env;
  // The arrays only borrow the strings' storage, so argv and environment must stay unchanged until
  // the spawn call returns.
  for (const auto& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
  args.push_back(nullptr);
  for (const auto& variable : environment) env.push_back(const_cast<char*>(variable.c_str()));
  env.push_back(nullptr);
  pid_t child = 0;
  const int error = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot run " + argv[0]);
  int status = 0;
  // A wait interrupted by a signal returns -1 and is simply repeated.
  while (::waitpid(child, &status, 0) < 0) {
  }
  Outcome run;
  // A child ended by a signal has no exit status; -1 can't be mistaken for one, as those run from
  // 0 to 255.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = slurp(out);
  run.err = slurp(err);
  std::filesystem::remove_all(scratch);
  return run;
}

std::vector<std::string> environment_with_path(const std::string* path) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string entry = *variable;
    // Only a match at position 0 counts, so a variable such as MANPATH is kept. Dropping the old
    // entry first leaves a single PATH after the new one is appended.
    if (path == nullptr || entry.rfind("PATH=", 0) != 0) environment.push_back(entry);
  }
  if (path != nullptr) environment.push_back("PATH=" + *path);
  return environment;
}

}  // namespace

std::vector<std::string> report_lines(const std::string& title, const std::string& date, int pages) {
  std::vector<std::string> lines;
  for (int page = 1; page <= pages; ++page) {
    const std::size_t start = lines.size();
    lines.insert(lines.end(), {"   ", "", std::string(78, '=')});
    if (page == 1) lines.push_back("                        * * *  " + title + "  * * *              " + date);
    lines.insert(lines.end(), {"Item No.      Description", std::string(78, '='), ""});
    // The heading takes 7 lines on page 1 and 6 on later pages. Items add 2 lines each, so 27 of
    // them bring the page to 61 or 60 lines, and the resize below adds blank ones up to 66.
    for (int item = 1; lines.size() - start < 60; ++item) {
      lines.push_back(title.substr(0, 3) + "-" + std::to_string(page) + "-" + std::to_string(item) + "  PART");
      lines.push_back("");
    }
    lines.resize(start + 66);
  }
  return lines;
}

std::string printer_bytes(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& line : lines) bytes += line + "\r\n";
  return bytes;
}

Outcome invprint(const std::vector<std::string>& arguments, const std::string* path) {
  // The program's own path comes first, because spawn runs whatever stands in argv[0].
  std::vector<std::string> argv{INVPRINT_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return spawn(argv, environment_with_path(path));
}

Outcome run_program(const std::vector<std::string>& argv) { return spawn(argv, environment_with_path(nullptr)); }

}  // namespace inv::test
