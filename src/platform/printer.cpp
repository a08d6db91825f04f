#include "platform/printer.h"

#include "platform/failure.h"

namespace inv::platform {
namespace {
constexpr std::size_t kBlock = 1 << 16;
}

Printer::~Printer() {
  // A failure here cannot be reported any more; whoever ends the program
  // normally flushes first.
  try {
    flush();
  } catch (...) {
  }
}

void Printer::print_line(std::string_view line) {
  // A control byte from a damaged record would start a line or a page where
  // the report does not count one; it prints as a blank.
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    pending_ += byte < 0x20 || byte == 0x7F ? ' ' : c;
  }
  pending_.append("\r\n");
  if (pending_.size() >= kBlock) flush();
}

void Printer::flush() {
  if (pending_.empty()) return;
  std::string block;
  block.swap(pending_);
  files_.append(kPrinterFile, block);
}

PrintJob::PrintJob(Printer& printer)
    : printer_(printer), lock_(wait_for_lock(printer.files_, kPrinterLockFile, LockMode::kShared, kPrintJobWait)) {
  if (!lock_) throw Failure(kPrinterTimeout, kPrinterLockFile);
}

PrintJob::~PrintJob() {
  // A report that ends normally has written all it printed; one cut short by
  // a failure writes what it has, for the failure is reported already.
  try {
    printer_.flush();
  } catch (...) {
  }
}

}  // namespace inv::platform
