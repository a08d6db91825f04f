// What the program needs of the machine's devices: a display that shows
// video memory, a keyboard, a speaker and a clock. Two implementations: the
// terminal (for people) and the scripted one (for tests).
#pragma once

#include <chrono>
#include <string>

#include "platform/keys.h"
#include "platform/station.h"
#include "platform/video.h"

namespace inv::platform {

// The tones the program sounds, by what they tell the operator.
namespace tones {
inline constexpr int kBeepHz = 800;          // the standard beep
inline constexpr int kAlertHz = 1300;        // a field is full; a record is about to be deleted
inline constexpr int kRecordFoundHz = 1350;  // the record to change was found
inline constexpr int kMessageHz = 500;       // a field's entry was refused
}  // namespace tones

class Backend {
 public:
  virtual ~Backend() = default;

  // BIOS video mode: 7 for a monochrome display, 3 for colour.
  virtual int video_mode() const = 0;
  // Shows video memory as it stands, then waits for one key press and
  // returns its key code. Nothing is echoed.
  virtual Key read_key(const Video& video) = 0;
  // Shows video memory as it stands; true when a key press is waiting.
  virtual bool key_waiting(const Video& video) = 0;
  // Shows video memory as it stands, without looking at the keyboard: for
  // a notice put up before long work that reads no key.
  virtual void show(const Video& video) = 0;
  // key_waiting for a check made at every record of long work. A backend
  // whose look at the keyboard costs time may look only every few
  // milliseconds and answer false in between; a key pressed meanwhile is
  // seen at the next look.
  virtual bool glance_at_keyboard(const Video& video) { return key_waiting(video); }
  // A steady clock, for pacing what long work shows while it runs.
  virtual std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }
  // A tone of the given frequency; a clock tick is 1/18.2 second.
  virtual void tone(int frequency_hz, double clock_ticks) = 0;
  // The standard beep.
  virtual void beep() = 0;
  // The system date, MM-DD-YYYY.
  virtual std::string today() const = 0;
  // The system date and time of day, read together.
  virtual DateTime local_time() const = 0;
  // The user and the terminal at this keyboard.
  virtual Station station() const = 0;
  // The program is ending with this last screen; the terminal is restored
  // and what the screen still says is left readable.
  virtual void program_ended(const Video& video) = 0;
};

}  // namespace inv::platform
