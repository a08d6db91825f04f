// PRINTER.TXT in a working directory, looked at and cleared while stations
// may be printing. A station holds a shared lock on PRINTER.LCK from before a
// report's first line until its last is written; the exclusive lock shows
// that no report is being printed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "printer_file.h"

namespace inv::invprint {

struct PrinterFile {
  std::string path;
  bool exists = false;
  std::uint64_t size = 0;     // the bytes looked at: later ones are left for next time
  bool printing_now = false;  // a station was printing a report at that moment
  std::vector<PrintedReport> reports;
};

// Reads the directory's PRINTER.TXT into reports. Throws std::runtime_error
// or platform::Failure when it cannot be read.
PrinterFile look_at_printer_file(const std::string& directory);

struct Cleared {
  enum class Outcome { kMoved, kNothingPrinted, kBusy } outcome = Outcome::kNothingPrinted;
  std::string archive;  // where PRINTER.TXT went
};

// Moves what PRINTER.TXT holds to printed/YYYY-MM-DD-HHMMSS.TXT (local time
// `now`; "-2", "-3"... added when that name is taken) and leaves an empty
// PRINTER.TXT. Waits up to `wait` for a report being printed to end, telling
// `waiting` once that it waits; kBusy when it never ends, with nothing moved.
// Throws platform::Failure.
Cleared clear_printer_file(const std::string& directory, std::chrono::system_clock::time_point now,
                           std::chrono::milliseconds wait, const std::function<void()>& waiting);

}  // namespace inv::invprint
