#include "support/stations.h"

#include <sys/wait.h>

#include <utility>

#include "support/child_process.h"

namespace inv::test {
namespace {

// The program ends with 0 or 1; a child that throws ends with 2.
constexpr int kScriptEnded = 100;

}  // namespace

int run_station(const WorkDir& dir, const std::function<void(Scenario&)>& script) {
  ChildProcess station([&](ChildProcess::Link&) {
    Scenario scenario(dir);
    script(scenario);
    const int status = scenario.run();
    return status < 0 ? kScriptEnded : status;
  });
  const int wait_status = station.finish();
  if (!WIFEXITED(wait_status)) return -2;
  const int status = WEXITSTATUS(wait_status);
  if (status == kScriptEnded) return -1;
  if (status == 2) return -2;
  return status;
}

void meanwhile(Scenario& scenario, std::function<void()> other) {
  scenario.keys().check([other = std::move(other)](const platform::Video&) { other(); });
}

}  // namespace inv::test
