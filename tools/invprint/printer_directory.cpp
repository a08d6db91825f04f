/*
 * Takes a snapshot of the printer file for listing and printing, and moves its contents into an
 * archive folder. Both work beside running stations through the exclusive printer lock. Looking
 * holds it just long enough to take the size, then indexes that many bytes without it. Clearing
 * keeps it from the first check to the end, so no report can start between the move and the new
 * empty file.
 */
#include "printer_directory.h"

#include <ctime>
#include <fstream>
#include <stdexcept>

#include "platform/failure.h"
#include "platform/file_ops.h"
#include "platform/files.h"
#include "platform/printer.h"

namespace inv::invprint {
namespace {

std::string stamp(std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
  return text;
}

}  // namespace

PrinterFile look_at_printer_file(const std::string& directory) {
  platform::DirectoryFiles files(directory);
  PrinterFile printer;
  printer.path = files.path(platform::kPrinterFile);
  {
    // Held only while the size is taken: a station that starts a report
    // meanwhile waits that long.
    std::unique_ptr<platform::FileLock> quiet;
    try {
      quiet = files.try_lock(platform::kPrinterLockFile, platform::LockMode::kExclusive);
      // No lock without an exception means that a station holds it. The size is taken all the
      // same, so the last report may be cut off.
      printer.printing_now = quiet == nullptr;
    } catch (const platform::Failure&) {
      // No lock file can be made here (a read-only directory), so no station
      // can print here either.
    }
    const auto size = platform::file_size(printer.path);
    printer.exists = size.has_value();
    printer.size = size.value_or(0);
  }
  if (!printer.exists) return printer;
  std::ifstream in(printer.path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + printer.path);
  printer.reports = index_reports(in, printer.size);
  return printer;
}

Cleared clear_printer_file(const std::string& directory, std::chrono::system_clock::time_point now,
                           std::chrono::milliseconds wait, const std::function<void()>& waiting) {
  platform::DirectoryFiles files(directory);
  auto lock = files.try_lock(platform::kPrinterLockFile, platform::LockMode::kExclusive);
  if (!lock) {
    waiting();
    lock = platform::wait_for_lock(files, platform::kPrinterLockFile, platform::LockMode::kExclusive, wait);
  }
  Cleared cleared;
  if (!lock) {
    cleared.outcome = Cleared::Outcome::kBusy;
    return cleared;
  }
  const std::string printer = files.path(platform::kPrinterFile);
  // A missing file counts as an empty one; the outcome is still the default kNothingPrinted.
  if (platform::file_size(printer).value_or(0) == 0) return cleared;

  const std::string folder = files.path("printed");
  platform::make_directory(folder);
  const std::string name = folder + "/" + stamp(now);
  cleared.archive = name + ".TXT";
  // A false result is read as "name taken": NAME.TXT is tried first, then NAME-2.TXT, NAME-3.TXT
  // and so on.
  for (int taken = 2; !platform::move_file(printer, cleared.archive); ++taken) {
    cleared.archive = name + "-" + std::to_string(taken) + ".TXT";
  }
  // The move took the file away, so an empty one is put in its place while the lock is still held.
  files.replace(platform::kPrinterFile, "");
  cleared.outcome = Cleared::Outcome::kMoved;
  return cleared;
}

}  // namespace inv::invprint
