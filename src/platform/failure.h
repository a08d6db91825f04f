// The one failure type of the program. Any platform or data operation that
// fails for a reason no feature handles throws it; the general error handling
// at the top of the program catches it, shows its message and ends the run.
#pragma once

#include <stdexcept>
#include <string>

namespace inv::platform {

// Failure codes, as the general error handling knows them.
enum FailureCode : int {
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

class Failure : public std::runtime_error {
 public:
  explicit Failure(int code, const std::string& detail = {});
  int code() const { return code_; }

 private:
  int code_;
};

// Maps an errno value of a failed file operation to its failure code.
int failure_code_for_errno(int error_number);

}  // namespace inv::platform
