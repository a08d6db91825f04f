// inventory: the inventory-control program. It takes no arguments and works
// in the current directory; its data files are kept in a PostgreSQL
// database instead when INVENTORY_DATABASE names one.
#include <cstdio>
#include <exception>
#include <string>

#include "app/program.h"
#include "platform/files.h"
#include "platform/terminal.h"
#include "recman/stores.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    std::fprintf(stderr, "%s takes no arguments; it works in the current directory.\n", argv[0]);
    return 2;
  }
  std::string error;
  std::string detail;
  int status = 1;
  try {
    inv::platform::DirectoryFiles files(".");
    inv::platform::TerminalBackend terminal;
    inv::app::Program program(terminal, files, inv::recman::make_store(inv::recman::server_from_environment(), files));
    status = program.run();
    detail = program.exit_detail();
  } catch (const std::exception& e) {
    error = e.what();
  }
  // The terminal is given back by now (the backend's destructor has run), so
  // the line stays readable below the shell's prompt.
  if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.c_str());
  if (!error.empty()) std::fprintf(stderr, "inventory: %s\n", error.c_str());
  return status;
}
