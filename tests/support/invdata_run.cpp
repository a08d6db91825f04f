/*
 * Starts the invdata binary with posix_spawn, waits for it and returns its exit status with all it
 * wrote. Output goes to two temporary files, which are read and deleted once the process has
 * ended. Both public functions share one runner and differ in the store variables they put into
 * the child's environment.
 */
#include "support/invdata_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/scenario.h"

namespace inv::test {
namespace {

std::string read_and_remove(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove(path);
  return text;
}

int temporary_file(std::string& path) {
  // mkstemp replaces the X's in place, so path holds the real name afterwards.
  path = (std::filesystem::temp_directory_path() / "invdata-output-XXXXXX").string();
  const int fd = ::mkstemp(path.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  return fd;
}

}  // namespace

std::vector<std::string> CommandOutcome::out_lines() const {
  std::vector<std::string> lines;
  // A line counts once its newline is found: "a\nb" gives just "a", and an empty output gives no
  // lines.
  for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(out.substr(start, end - start));
  }
  return lines;
}

namespace {

CommandOutcome run_with(const std::vector<std::string>& store_variables, const std::vector<std::string>& arguments) {
  std::vector<std::string> words{INVDATA_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change or go away before the spawn.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The caller's environment, but the store's variables as given.
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // The "=" is part of the match, so a variable whose name merely begins with one of ours is
    // kept.
    const bool ours = std::any_of(std::begin(TestStore::kVariables), std::end(TestStore::kVariables),
                                  [&](std::string_view name) { return text.starts_with(std::string(name) + "="); });
    if (!ours) variables.emplace_back(text);
  }
  for (const std::string& variable : store_variables) variables.push_back(variable);
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);

  // Files, unlike pipes, cannot fill up and block the child while the parent sits in waitpid.
  std::string out_path, err_path;
  const int out = temporary_file(out_path), err = temporary_file(err_path);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out);
  ::close(err);
  CommandOutcome outcome;
  // posix_spawn returns an error number. When it fails, or when a signal ends the child, status
  // stays -1.
  if (spawned == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  }
  outcome.out = read_and_remove(out_path);
  outcome.err = read_and_remove(err_path);
  return outcome;
}

}  // namespace

CommandOutcome run_invdata(const WorkDir& dir, const std::vector<std::string>& arguments) {
  return run_with(dir.store().environment(), arguments);
}

// With no store variables given, those of the caller are still filtered out, so the child sees
// none.
CommandOutcome run_invdata(const std::vector<std::string>& arguments) { return run_with({}, arguments); }

}  // namespace inv::test
