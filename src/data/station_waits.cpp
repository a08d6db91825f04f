/*
 * Waits for locks held by other stations and covers row 25 with a notice when a wait grows long.
 * take_lock has keep_waiting called during the wait, then wait_over, so the row is restored before
 * a failure is thrown. The shown_ flag links the two: the row is saved once and put back only if
 * it was covered.
 */
#include "data/station_waits.h"

#include <algorithm>
#include <string_view>

#include "data/session.h"
#include "forms/formatting.h"
#include "platform/failure.h"

namespace inv::data {
namespace {

constexpr int kMessageRow = 25;

std::span<std::uint8_t> message_row(platform::Video& video) {
  // A cell takes two bytes, so with 80 columns row 25 starts at 24 * 160 = 3840.
  return video.memory().subspan((kMessageRow - 1) * 2 * platform::kColumns, 2 * platform::kColumns);
}

}  // namespace

bool StationWait::keep_waiting(std::chrono::milliseconds waited) {
  if (!shown_ && waited >= kWaitShownAfter) {
    platform::Video& video = machine_.video();
    const std::span<std::uint8_t> row = message_row(video);
    std::copy(row.begin(), row.end(), covered_.begin());
    const std::string_view text = kWaitingText;
    // As the form engine shows its messages on row 25, without moving the cursor.
    int column = forms::message_column(text.size());
    for (char c : text) video.put(kMessageRow, column++, static_cast<std::uint8_t>(c), platform::attribute(0, 7));
    shown_ = true;
    machine_.show();
  }
  // Reaching the limit exactly already ends the wait.
  return waited < limit_;
}

void StationWait::wait_over() {
  if (!shown_) return;
  const std::span<std::uint8_t> row = message_row(machine_.video());
  std::copy(covered_.begin(), covered_.end(), row.begin());
  shown_ = false;
  machine_.show();
}

std::unique_ptr<platform::FileLock> take_lock(Session& session, const std::string& lock_file, platform::LockMode mode) {
  StationWait wait(session.machine, session.lock_wait_limit);
  std::unique_ptr<platform::FileLock> lock =
      platform::wait_for_lock(session.machine.files(), lock_file, mode,
                              [&wait](std::chrono::milliseconds waited) { return wait.keep_waiting(waited); });
  wait.wait_over();
  if (!lock) throw platform::Failure(platform::kAccessDenied, lock_file + ": held by another station");
  return lock;
}

}  // namespace inv::data
