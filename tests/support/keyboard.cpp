#include "support/keyboard.h"

#include <gtest/gtest.h>

namespace inv::test {

Keyboard::~Keyboard() { expect_all_used("the test ended"); }

void Keyboard::expect_all_used(std::string_view when) {
  if (leftovers_expected_) return;
  const std::string left = left_over();
  // The same leftovers are reported once, not again when the test ends.
  if (left.empty() || left == reported_) return;
  reported_ = left;
  ADD_FAILURE() << when << " with " << keys_left() << " key(s) unread and " << checks_left()
                << " check(s) never run: " << left_over();
}

}  // namespace inv::test
