// The progress line of a command that goes through many records, on the
// standard error: "MQINVMAS.DAT: 12,000 of 100,000", written over itself a
// few times a second and wiped when the work ends, so that what the command
// prints afterwards stands alone. Nothing is written when the standard
// error is not a terminal: a log or a pipe gets no progress lines.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace inv::invdata {

class ProgressLine {
 public:
  // A total below 0 shows what is being done without a count; a unit is
  // written after the count ("12,000 of 98,000 bytes").
  ProgressLine(std::string what, std::int64_t total, std::string unit = {});
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void step() { advance_to(done_ + 1); }
  // So much is done now.
  void advance_to(std::int64_t done) {
    done_ = done;
    if ((++steps_ & (kStepsPerLook - 1)) == 0 && shown_) look_at_clock();
  }
  // A new stage of the work, counted from 0 again.
  void restart(std::string what, std::int64_t total);

 private:
  static constexpr std::int64_t kStepsPerLook = 64;
  void look_at_clock();
  void draw();

  bool shown_;
  std::string what_;
  std::int64_t total_;
  std::string unit_;
  std::int64_t done_ = 0;
  std::int64_t steps_ = 0;
  std::size_t drawn_length_ = 0;
  std::chrono::steady_clock::time_point next_draw_;
};

}  // namespace inv::invdata
