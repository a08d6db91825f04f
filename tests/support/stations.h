// Several stations on one directory: a second copy of the program, run by a
// scenario in a process of its own while the test's own scenario (the first
// station) stands where its script has led it.
#pragma once

#include <functional>

#include "support/scenario.h"

namespace inv::test {

// Runs the script's scenario in a child process over the directory and waits
// for it to end. Returns the program's exit status, or -1 when the script ran
// out of keys first, or -2 when the child failed otherwise.
int run_station(const WorkDir& dir, const std::function<void(Scenario&)>& script);

// At this point of the scenario's script (when the program next asks for a
// key), runs `other` to its end: the other station works while this one
// waits where it stands.
void meanwhile(Scenario& scenario, std::function<void()> other);

}  // namespace inv::test
