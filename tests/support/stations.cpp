/*
 * Puts other processes to work on a test's directory. One child plays a script to its end and
 * packs the result into its exit status, which the parent decodes into the program's status or a
 * negative number. Another holds a transaction open over the data files and signals twice, once
 * when it has begun and once when it has ended. The constructor consumes the first signal, so a
 * later wait can only mean the second.
 */
#include "support/stations.h"

#include <sys/wait.h>

#include <stdexcept>
#include <utility>

#include "data/data_files.h"
#include "platform/files.h"
#include "recman/record_manager.h"

namespace inv::test {
namespace {

// The program ends with 0 or 1; a child that throws ends with 2.
constexpr int kScriptEnded = 100;
constexpr int kScriptNotUsedUp = 101;

}  // namespace

int run_station(const WorkDir& dir, const std::function<void(Scenario&)>& script) {
  ChildProcess station([&](ChildProcess::Link&) {
    Scenario scenario(dir);
    script(scenario);
    // A failure of the test cannot be reported from the child: its status says it.
    scenario.keys().expect_leftovers();
    const int status = scenario.run();
    // Leftovers are looked at before the status: a program that ends with 0 while one key is
    // unused gives 101, which the parent turns into -3.
    if (scenario.keys().keys_left() != 0 || scenario.keys().checks_left() != 0) return kScriptNotUsedUp;
    return status < 0 ? kScriptEnded : status;
  });
  const int wait_status = station.finish();
  if (!WIFEXITED(wait_status)) return -2;
  const int status = WEXITSTATUS(wait_status);
  if (status == kScriptEnded) return -1;
  if (status == kScriptNotUsedUp) return -3;
  if (status == 2) return -2;
  return status;
}

void meanwhile(Scenario& scenario, std::function<void()> other) {
  scenario.keys().check([other = std::move(other)](const platform::Video&) { other(); });
}

LockHolder::LockHolder(const WorkDir& dir, std::chrono::milliseconds hold)
    : holder_([&dir, hold](ChildProcess::Link& link) {
        recman::RecordManager manager(dir.connect());
        data::DataFiles data(manager);
        for (data::DataFile* file :
             {static_cast<data::DataFile*>(&data.items), static_cast<data::DataFile*>(&data.sales),
              static_cast<data::DataFile*>(&data.purchases), static_cast<data::DataFile*>(&data.suppliers)}) {
          if (data.open(*file) != recman::kOk) return 4;
        }
        if (data.begin_transaction() != recman::kOk) return 5;
        link.signal();
        sleep_for(hold);
        if (data.end_transaction() != recman::kOk) return 6;
        link.signal();
        return 0;
      }) {
  if (!holder_.wait_for_signal()) throw std::runtime_error("the lock holder did not take the lock");
}

void LockHolder::wait_until_released() {
  // The flag keeps the destructor from waiting for a third signal, which the child never sends,
  // after a test has already waited.
  if (!released_) released_ = holder_.wait_for_signal();
}

LockHolder::~LockHolder() {
  wait_until_released();
  holder_.finish();
}

}  // namespace inv::test
