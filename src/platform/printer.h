// The printer: lines appended to PRINTER.TXT in the working directory, each
// ended by carriage return and line feed; no other byte below 20h, nor 7Fh,
// reaches the file (a control byte in a line prints as a blank). Lines are
// collected and written in blocks; flush() writes what is collected. Write
// errors throw Failure.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace inv::platform {

inline constexpr const char* kPrinterFile = "PRINTER.TXT";

class Printer {
 public:
  explicit Printer(FileSystem& files) : files_(files) {}
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  void print_line(std::string_view line);
  void flush();

 private:
  FileSystem& files_;
  std::string pending_;
};

}  // namespace inv::platform
