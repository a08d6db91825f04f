// The scripted backend: a test lists the keys the operator will press and
// reads back what the program showed and sounded.
//
// It models time. A key is waiting only once the program has asked for it
// (a blocking read), unless it was typed ahead, or it arrives after a given
// number of polls; so "discard every waiting key" and "cancel when C is
// waiting" behave as they would at a real keyboard. When the script has no
// key left for a read, ScriptEnded is thrown and unwinds the program. Its
// clock stands still unless a test sets it going.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"

namespace inv::platform {

class ScriptEnded : public std::runtime_error {
 public:
  ScriptEnded() : std::runtime_error("the key script has ended") {}
};

struct Tone {
  int frequency_hz;
  double clock_ticks;
  bool operator==(const Tone&) const = default;
};

class ScriptedBackend : public Backend {
 public:
  explicit ScriptedBackend(std::string today = "12-20-2026", int video_mode = 3)
      : today_(std::move(today)), video_mode_(video_mode) {}

  // Keys pressed when the program asks for them.
  void press(const Key& key);
  // Each character of text as one key press.
  void type(std::string_view text);
  // A key already in the keyboard buffer before the program asks.
  void type_ahead(const Key& key);
  // A key that shows up as waiting after the program has polled `polls` times.
  void arrive_after_polls(const Key& key, int polls);
  // Runs check on video memory when the script reaches this point, that is
  // when the program asks for the key that follows.
  // The place that queued it is named if it never runs (the builtins, since
  // the clang of the fuzz build has no std::source_location).
  void check(std::function<void(const Video&)> check, const char* file = __builtin_FILE(), int line = __builtin_LINE());

  std::size_t keys_left() const;
  std::size_t checks_left() const { return script_.size() - keys_left(); }
  // What the script still holds, readable: each key, and each check by the
  // place in the test that queued it. Empty when everything was used.
  std::string left_over() const;

  // Every tone and beep so far, in order; the beep is recorded as tones::kBeepHz for
  // one clock tick and also counted in beeps().
  const std::vector<Tone>& tones() const { return tones_; }
  int beeps() const { return beeps_; }
  void clear_tones() {
    tones_.clear();
    beeps_ = 0;
  }
  // Times the program read a key.
  int reads() const { return reads_; }
  // Every screen the program showed without reading a key, in order.
  const std::vector<Video>& shown() const { return shown_; }
  // From now on every look at the clock finds it `step` later than the last.
  void advance_clock_per_look(std::chrono::steady_clock::duration step) { clock_step_ = step; }

  int video_mode() const override { return video_mode_; }
  Key read_key(const Video& video) override;
  bool key_waiting(const Video& video) override;
  void show(const Video& video) override { shown_.push_back(video); }
  std::chrono::steady_clock::time_point now() override { return clock_ += clock_step_; }
  void tone(int frequency_hz, double clock_ticks) override;
  void beep() override;
  std::string today() const override { return today_; }
  // Today at a time of day that stands still unless a test moves it.
  DateTime local_time() const override { return {today_, time_}; }
  void set_time(std::string time) { time_ = std::move(time); }
  Station station() const override { return station_; }
  void set_station(Station station) { station_ = std::move(station); }
  void program_ended(const Video&) override { ended_ = true; }
  bool ended() const { return ended_; }

 private:
  enum class Arrival { kWhenAsked, kTypedAhead, kAfterPolls };
  struct Entry {
    Key key;
    Arrival arrival = Arrival::kWhenAsked;
    int polls = 0;
    std::function<void(const Video&)> check;
    const char* file = nullptr;
    int line = 0;
  };
  void run_checks(const Video& video);

  std::deque<Entry> script_;
  std::vector<Tone> tones_;
  std::vector<Video> shown_;
  std::chrono::steady_clock::time_point clock_{};
  std::chrono::steady_clock::duration clock_step_{};
  int beeps_ = 0;
  int reads_ = 0;
  bool ended_ = false;
  std::string today_;
  std::string time_ = "09:30:00";
  Station station_{"operator", "tty9"};
  int video_mode_;
};

// A key as a reader of a test's output knows it: the character itself, or
// its name in angle brackets (<Enter>, <F10>, <scan 117>).
std::string readable_key(const Key& key);

}  // namespace inv::platform
