/*
 * Finds a program on the search path and runs it to its end as a child process. A caller can pass
 * the path from find_program to run_program, once it has checked that the path is not empty.
 * Failures to start or to wait become Failure, while the child's own result comes back as a
 * number.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/failure.h"

extern char** environ;

namespace inv::platform {

std::string find_program(std::string_view name) {
  const char* search = std::getenv("PATH");
  if (search == nullptr) return {};
  std::string_view rest = search;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view directory = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    if (directory.empty()) continue;
    std::string candidate = std::string(directory) + "/" + std::string(name);
    struct stat status {};
    // A directory can pass the execute test too, hence the check for a regular file.
    if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

int run_program(const std::string& path, const std::vector<std::string>& arguments, const std::string& input_file) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  // The pointers lead into the caller's strings, which outlive the call; posix_spawn does not
  // write through them.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (int error = posix_spawn_file_actions_init(&actions); error != 0)
    throw Failure(failure_code_for_errno(error), path);
  int error = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input_file.c_str(), O_RDONLY, 0);
  pid_t child = 0;
  if (error == 0) error = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
  // Released before the error is looked at, so that the throw below leaks nothing.
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw Failure(failure_code_for_errno(error), path);

  int status = 0;
  // A signal handled here can interrupt the wait; the child is still to be collected, so wait
  // again.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw Failure(failure_code_for_errno(errno), path);
  }
  // A child ended by signal 9 gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace inv::platform
