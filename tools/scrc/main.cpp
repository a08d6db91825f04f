// scrc: compiles screen sources into .SCR images and dumps images as sources.
#include <iostream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "scrc/scrc.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  inv::platform::DirectoryFiles files;
  return inv::scrc::run_scrc(arguments, files, std::cout, std::cerr);
}
