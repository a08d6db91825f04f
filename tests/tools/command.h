// Runs a shell command line for a tools test: its exit status and its
// output (standard output only; add 2>&1 for the errors too).
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace inv {

struct Outcome {
  int status;  // the exit status, -1 when it did not exit
  std::string out;
};

inline Outcome run(const std::string& command) {
  Outcome outcome{-1, {}};
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return outcome;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) outcome.out.append(chunk, n);
  const int status = ::pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

}  // namespace inv
