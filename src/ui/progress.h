// The count that long work shows under its notice while it runs, such as
// "12,000 of 100,000": drawn and shown at once, then redrawn a few times a
// second. Counting a step costs next to nothing; the clock is looked at only
// every few steps and the screen shown only when the count is due.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace inv::ui {

class ProgressCount {
 public:
  // Draws "0 of <total>" on `row`, centred between column `left` and the
  // `width` columns from it, in the colours in force, and shows the screen.
  ProgressCount(platform::Machine& machine, int row, int left, int width, std::int64_t total);

  // One more step done.
  void step() {
    if ((++done_ & (kStepsPerLook - 1)) == 0) look_at_clock();
  }
  std::int64_t done() const { return done_; }

  // How often the count is redrawn while work goes on.
  static constexpr std::chrono::milliseconds kInterval{250};

 private:
  static constexpr std::int64_t kStepsPerLook = 16;
  void look_at_clock();
  void draw();

  platform::Machine& machine_;
  int row_;
  int left_;
  int width_;
  std::uint8_t colors_;
  std::int64_t total_;
  std::int64_t done_ = 0;
  std::chrono::steady_clock::time_point next_show_;
};

// A count with a comma between each group of three digits: 1,234,567.
std::string grouped_digits(std::int64_t value);

}  // namespace inv::ui
