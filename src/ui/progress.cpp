/*
 * Writes a centred count of work done, held back by a clock so that drawing does not slow the
 * work; the constructor and look_at_clock each set the time before which nothing is redrawn.
 */
#include "ui/progress.h"

#include <algorithm>

namespace inv::ui {

std::string grouped_digits(std::int64_t value) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out = value < 0 ? "-" : "";
  // A comma goes in where the number of digits left is a multiple of three: 1234567 gets one
  // before the 2 and one before the 5.
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

ProgressCount::ProgressCount(platform::Machine& machine, int row, int left, int width, std::int64_t total)
    : machine_(machine), row_(row), left_(left), width_(width), colors_(machine.video().colors()), total_(total) {
  draw();
  machine_.show();
  next_show_ = machine_.now() + kInterval;
}

void ProgressCount::look_at_clock() {
  const auto now = machine_.now();
  if (now < next_show_) return;
  next_show_ = now + kInterval;
  draw();
  machine_.show();
}

void ProgressCount::draw() {
  // Another station may add records while the work runs.
  total_ = std::max(total_, done_);
  const std::string total = grouped_digits(total_);
  std::string done = grouped_digits(done_);
  // The done part keeps the width of the total, so the line never moves.
  done.insert(0, total.size() - std::min(total.size(), done.size()), ' ');
  const std::string text = done + " of " + total;
  const int length = static_cast<int>(text.size());
  // With 16 of 1,000 the text is 14 characters, so a width of 28 puts it 7 columns in; text wider
  // than the space starts at left_.
  const int column = left_ + std::max(0, (width_ - length) / 2);
  for (int i = 0; i < length && column + i <= platform::kColumns; ++i) {
    machine_.video().put(row_, column + i, static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]), colors_);
  }
}

}  // namespace inv::ui
