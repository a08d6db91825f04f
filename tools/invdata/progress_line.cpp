/*
 * Draws a count over itself on one terminal line. Whether to draw is settled once at construction;
 * steps then only update the count, and the clock is read at every 64th of them to see whether a
 * redraw is due.
 */
#include "progress_line.h"

#include <algorithm>
#include <cstdio>

#include "platform/files.h"
#include "ui/progress.h"

namespace inv::invdata {
namespace {

constexpr std::chrono::milliseconds kInterval{250};

}  // namespace

ProgressLine::ProgressLine(std::string what, std::int64_t total, std::string unit)
    : shown_(platform::error_output_is_terminal()), what_(std::move(what)), total_(total), unit_(std::move(unit)) {
  if (shown_) draw();
}

ProgressLine::~ProgressLine() {
  if (!shown_ || drawn_length_ == 0) return;
  // Blanks as wide as the widest text drawn, then back to column 0 for whatever is printed next.
  const std::string blank = "\r" + std::string(drawn_length_, ' ') + "\r";
  std::fputs(blank.c_str(), stderr);
  std::fflush(stderr);
}

void ProgressLine::restart(std::string what, std::int64_t total) {
  what_ = std::move(what);
  total_ = total;
  done_ = 0;
  if (shown_) draw();
}

void ProgressLine::look_at_clock() {
  if (std::chrono::steady_clock::now() >= next_draw_) draw();
}

void ProgressLine::draw() {
  // The total shown never falls below the count: 105 done of an expected 100 reads "105 of 105".
  const std::string text =
      total_ < 0 ? what_
                 : what_ + ": " + ui::grouped_digits(done_) + " of " + ui::grouped_digits(std::max(total_, done_));
  std::string line = "\r" + text;
  // Blanks over what a longer line left.
  if (text.size() < drawn_length_) line.append(drawn_length_ - text.size(), ' ');
  // Keeps the widest length, not the latest: after 30 characters, a text of 20 gets 10 blanks and
  // the length stays 30.
  drawn_length_ = std::max(drawn_length_, text.size());
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  next_draw_ = std::chrono::steady_clock::now() + kInterval;
}

}  // namespace inv::invdata
