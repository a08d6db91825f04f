// The scenario harness fails a test whose program ends before it has read
// every key and run every screen check of the script: such a test did not
// test what it says.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/keyboard.h"
#include "support/scenario.h"

namespace inv::test {
namespace {

struct LeftoverCase {
  const char* name;
  // Queues the script; `check_ran` is set by the script's check, if any.
  std::function<void(Scenario&, bool& check_ran)> script;
  bool check_runs;
  // What the failure says; empty when the test passes.
  std::string failure;
};

class Leftovers : public testing::TestWithParam<LeftoverCase> {};

TEST_P(Leftovers, FailTheTestUnlessItExpectsThem) {
  const LeftoverCase& c = GetParam();
  WorkDir dir;
  bool check_ran = false;
  const auto run = [&] {
    Scenario scenario(dir);
    c.script(scenario, check_ran);
    scenario.run();
  };
  if (c.failure.empty()) {
    run();
  } else {
    EXPECT_NONFATAL_FAILURE(run(), c.failure);
  }
  EXPECT_EQ(check_ran, c.check_runs);
}

const auto queue_check = [](Scenario& scenario, bool& check_ran) {
  scenario.keys().check([&check_ran](const platform::Video&) { check_ran = true; });
};

INSTANTIATE_TEST_SUITE_P(
    Scripts, Leftovers,
    testing::Values(
        // Choice 7 ends the program: a check queued after it never runs.
        LeftoverCase{"CheckAfterTheExit",
                     [](Scenario& s, bool& ran) {
                       s.enter("7");
                       queue_check(s, ran);
                     },
                     false,
                     "the program ended with 0 key(s) unread and 1 check(s) never run: [check at harness_test.cpp:"},
        LeftoverCase{"KeysAfterTheExit", [](Scenario& s, bool&) { s.enter("7").type("1 ").press(keys::kF10); }, false,
                     "the program ended with 3 key(s) unread and 0 check(s) never run: 1 <Space> <F10>"},
        // Reported once when the program ends, not again when the test does.
        LeftoverCase{"CheckBeforeAndKeysAfterTheExit",
                     [](Scenario& s, bool& ran) {
                       queue_check(s, ran);
                       s.enter("7").enter("2");
                     },
                     true, "the program ended with 2 key(s) unread and 0 check(s) never run: 2 <Enter>"},
        // The script running out while the program waits is how most tests end.
        LeftoverCase{"ScriptEndsFirst",
                     [](Scenario& s, bool& ran) {
                       s.enter("1");
                       queue_check(s, ran);
                     },
                     true, ""},
        LeftoverCase{"ExpectedLeftovers",
                     [](Scenario& s, bool& ran) {
                       s.enter("7").press(keys::kEsc);
                       queue_check(s, ran);
                       s.keys().expect_leftovers();
                     },
                     false, ""}),
    [](const testing::TestParamInfo<LeftoverCase>& param_info) { return std::string(param_info.param.name); });

TEST(TestKeyboard, DroppedWithKeysUnreadFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(
      {
        Keyboard keyboard;
        keyboard.press(keys::kCtrlEnd);
        keyboard.type("x");
      },
      "the test ended with 2 key(s) unread and 0 check(s) never run: <Ctrl-End> x");
}

}  // namespace
}  // namespace inv::test
