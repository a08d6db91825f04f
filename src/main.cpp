// inventory: the inventory-control program. It takes no arguments and works
// in the current directory.
#include <cstdio>
#include <exception>
#include <string>

#include "app/program.h"
#include "platform/files.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    std::fprintf(stderr, "%s takes no arguments; it works in the current directory.\n", argv[0]);
    return 2;
  }
  std::string error;
  int status = 1;
  try {
    inv::platform::DirectoryFiles files(".");
    inv::platform::TerminalBackend terminal;
    inv::app::Program program(terminal, files);
    status = program.run();
  } catch (const std::exception& e) {
    // The terminal is restored by now: the backend's destructor has run.
    error = e.what();
  }
  if (!error.empty()) std::fprintf(stderr, "inventory: %s\n", error.c_str());
  return status;
}
