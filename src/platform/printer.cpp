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
  const std::size_t start = pending_.size();
  pending_.append(line);
  end_line(start);
}

void Printer::end_line(std::size_t start) {
  // A control byte from a damaged record would start a line or a page where
  // the report does not count one; it prints as a blank. Every byte is
  // written back, blank or not, so that the loop runs many bytes at a time.
  char* const end = pending_.data() + pending_.size();
  for (char* c = pending_.data() + start; c != end; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    *c = byte < 0x20 || byte == 0x7F ? ' ' : *c;
  }
  pending_.append("\r\n", 2);
  if (pending_.size() >= kBlock) flush();
}

void Printer::flush() {
  if (pending_.empty()) return;
  // Lines that could not be written are dropped, not written again; the
  // block keeps its room for the next lines.
  try {
    files_.append(kPrinterFile, pending_);
  } catch (...) {
    pending_.clear();
    throw;
  }
  pending_.clear();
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
