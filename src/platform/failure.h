// The one failure type of the program. Any platform or data operation that
// fails for a reason no feature handles throws it; the general error handling
// at the top of the program catches it, shows its message and ends the run.
#pragma once

#include <iosfwd>
#include <stdexcept>
#include <string>

namespace inv::platform {

// Failure codes, as the general error handling knows them. A type of their
// own: the record manager's statuses share some of the names with other
// numbers, and one is never taken for the other.
enum class FailureCode : int {
  kNone = 0,  // no failure (FileRead)
  kPrinterTimeout = 24,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kFileNotFound = 53,
  kBadFileFormat = 54,  // a file that is not what it claims to be
  kIoError = 57,
  kDiskFull = 61,
  kShortFile = 62,  // a file ends before the data it announces
  kWriteProtected = 70,
  kDriveNotReady = 71,
  kMediaError = 72,
  kAccessDenied = 75,
  kPathNotFound = 76,
};
// The names stand in the namespace as well; their type stays FailureCode.
using enum FailureCode;

// A failure code is shown, and may be compared, as its number.
constexpr int number(FailureCode code) { return static_cast<int>(code); }
constexpr bool operator==(FailureCode code, int value) { return number(code) == value; }
std::ostream& operator<<(std::ostream& out, FailureCode code);

class Failure : public std::runtime_error {
 public:
  // detail names the file and the system's reason ("MQINVMAS.DAT: disk I/O
  // error"); the program prints it when the failure has ended the run.
  explicit Failure(FailureCode code, const std::string& detail = {});
  FailureCode code() const { return code_; }
  const std::string& detail() const { return detail_; }

 private:
  FailureCode code_;
  std::string detail_;
};

// Maps an errno value of a failed file operation to its failure code.
FailureCode failure_code_for_errno(int error_number);

}  // namespace inv::platform
