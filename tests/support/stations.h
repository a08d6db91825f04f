// Several stations on one directory: a second copy of the program, run by a
// scenario in a process of its own while the test's own scenario (the first
// station) stands where its script has led it.
#pragma once

#include <chrono>
#include <functional>

#include "support/child_process.h"
#include "support/scenario.h"

namespace inv::test {

// Runs the script's scenario in a child process over the directory and waits
// for it to end. Returns the program's exit status, or -1 when the script ran
// out of keys first, -3 when the program ended with keys or checks of the
// script unused, -2 when the child failed otherwise.
int run_station(const WorkDir& dir, const std::function<void(Scenario&)>& script);

// At this point of the scenario's script (when the program next asks for a
// key), runs `other` to its end: the other station works while this one
// waits where it stands.
void meanwhile(Scenario& scenario, std::function<void()> other);

// Another process holding the write lock of the directory's four data files
// for a while, as a station in the middle of a long write does. Made once it
// holds the lock.
class LockHolder {
 public:
  LockHolder(const WorkDir& dir, std::chrono::milliseconds hold);
  // Waits until the lock has been let go.
  void wait_until_released();
  ~LockHolder();

 private:
  ChildProcess holder_;
  bool released_ = false;
};

}  // namespace inv::test
