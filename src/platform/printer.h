// The printer: lines appended to PRINTER.TXT in the working directory, each
// ended by carriage return and line feed; no other byte below 20h, nor 7Fh,
// reaches the file (a control byte in a line prints as a blank). Lines are
// collected and written in blocks; flush() writes what is collected. Write
// errors throw Failure.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace inv::platform {

inline constexpr const char* kPrinterFile = "PRINTER.TXT";
// Every station printing a report holds a shared lock on this file; whoever
// moves PRINTER.TXT away takes it exclusive, so that no report is cut in two.
inline constexpr const char* kPrinterLockFile = "PRINTER.LCK";
// How long a report waits for PRINTER.TXT to be moved away before the printer
// counts as not answering. A move takes milliseconds.
inline constexpr std::chrono::seconds kPrintJobWait{30};

class Printer {
 public:
  explicit Printer(FileSystem& files) : files_(files) {}
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  void print_line(std::string_view line);
  // Prints the line that write(block) appends to the block of lines
  // collected, with no copy of its own.
  template <class Write>
  void print_line_with(Write&& write) {
    const std::size_t start = pending_.size();
    write(pending_);
    end_line(start);
  }
  void flush();

 private:
  friend class PrintJob;
  // Ends the line collected from `start` on, its control bytes made blanks;
  // writes the block once it is full.
  void end_line(std::size_t start);

  FileSystem& files_;
  std::string pending_;
};

// One report's hold on the printer, from before its first line until its
// last line is written. Throws Failure (kPrinterTimeout) when PRINTER.TXT is
// not free within kPrintJobWait. Ending the job writes what the printer
// still holds, so that nothing of the report is written after the lock is
// given back.
class PrintJob {
 public:
  explicit PrintJob(Printer& printer);
  ~PrintJob();
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

 private:
  Printer& printer_;
  std::unique_ptr<FileLock> lock_;
};

}  // namespace inv::platform
