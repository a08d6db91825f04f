/*
 * Builds the exception text and sorts errno values into failure codes, several of them sharing one
 * code.
 */
#include "platform/failure.h"

#include <cerrno>
#include <ostream>

namespace inv::platform {

std::ostream& operator<<(std::ostream& out, FailureCode code) { return out << number(code); }

// Code 53 with detail X reads "failure 53: X"; with an empty detail the colon goes too.
Failure::Failure(FailureCode code, const std::string& detail)
    : std::runtime_error("failure " + std::to_string(number(code)) + (detail.empty() ? "" : ": " + detail)),
      code_(code),
      detail_(detail) {}

FailureCode failure_code_for_errno(int error_number) {
  switch (error_number) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskFull;
    case EROFS: return kWriteProtected;
    case EACCES:
    case EPERM:
    case EISDIR: return kAccessDenied;
    case ENXIO:
    case ENODEV: return kDriveNotReady;
    case EIO: return kMediaError;
    // EEXIST, for one, has no case and ends here.
    default: return kIoError;
  }
}

}  // namespace inv::platform
