// Waiting for another station: another copy of the program (or the data
// utility) holds a data file's lock or a lock file's lock. Short waits pass
// unseen; one that lasts past half a second shows on row 25 until it ends;
// one that lasts past the wait limit is given up, and the work that waited
// stops cleanly instead.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/machine.h"
#include "recman/record_manager.h"

namespace inv::data {

struct Session;

inline constexpr std::chrono::milliseconds kWaitShownAfter{500};
inline constexpr std::chrono::milliseconds kLockWaitLimit = recman::kDefaultLockWait;

// What row 25 says while the program waits.
inline constexpr const char* kWaitingText = "Waiting for another station to finish...";

// One station's waits, for the record manager's locks and for lock files.
class StationWait : public recman::LockWaits {
 public:
  StationWait(platform::Machine& machine, std::chrono::milliseconds limit) : machine_(machine), limit_(limit) {}

  // Called again and again while a wait lasts, with the time waited so far;
  // false once the limit has passed. Shows the wait at once when it passes
  // kWaitShownAfter.
  bool keep_waiting(std::chrono::milliseconds waited) override;
  // The wait has ended, either way: row 25 is as it was before the wait.
  void wait_over() override;

 private:
  platform::Machine& machine_;
  std::chrono::milliseconds limit_;
  bool shown_ = false;
  std::array<std::uint8_t, 2 * platform::kColumns> covered_{};  // row 25 under the notice
};

// Takes the lock of a lock file, waiting for another station's as above.
// Throws Failure (kAccessDenied, naming the lock file) when the wait limit
// passes, and as try_lock does.
std::unique_ptr<platform::FileLock> take_lock(Session& session, const std::string& lock_file, platform::LockMode mode);

}  // namespace inv::data
