// The scripted keyboard of a test. A test that ends with keys its program
// never read, or with screen checks that never ran, did not test what it
// says: the keyboard fails it, unless the test said it expects leftovers.
#pragma once

#include <string>
#include <string_view>

#include "platform/scripted.h"

namespace inv::test {

class Keyboard : public platform::ScriptedBackend {
 public:
  using ScriptedBackend::ScriptedBackend;
  // Fails the running test when the script still holds keys or checks.
  ~Keyboard() override;

  // The test leaves keys or checks in the script on purpose, and checks
  // for itself what was left (keys_left(), checks_left()).
  void expect_leftovers() { leftovers_expected_ = true; }
  // Fails the running test now when the script still holds keys or checks;
  // `when` says at what point, for the failure message.
  void expect_all_used(std::string_view when);

 private:
  bool leftovers_expected_ = false;
  std::string reported_;
};

}  // namespace inv::test
