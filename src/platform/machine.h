// The machine as the program sees it: video memory, keyboard, speaker,
// printer and clock, over one backend and one file system.
#pragma once

#include <string>

#include "platform/backend.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "platform/video.h"

namespace inv::platform {

class Machine {
 public:
  Machine(Backend& backend, FileSystem& files) : backend_(backend), files_(files), printer_(files) {}

  Video& video() { return video_; }
  const Video& video() const { return video_; }
  FileSystem& files() { return files_; }
  Printer& printer() { return printer_; }

  Key read_key() { return backend_.read_key(video_); }
  bool key_waiting() { return backend_.key_waiting(video_); }
  // Shows the screen as it stands now, before work that reads no key.
  void show() { backend_.show(video_); }
  // key_waiting() cheap enough to ask at every record of long work.
  bool glance_at_keyboard() { return backend_.glance_at_keyboard(video_); }
  std::chrono::steady_clock::time_point now() { return backend_.now(); }
  // Reads and drops every key already waiting.
  void discard_waiting_keys() {
    while (backend_.key_waiting(video_)) backend_.read_key(video_);
  }
  void tone(int frequency_hz, double clock_ticks) { backend_.tone(frequency_hz, clock_ticks); }
  void beep() { backend_.beep(); }
  std::string today() const { return backend_.today(); }
  DateTime local_time() const { return backend_.local_time(); }
  Station station() const { return backend_.station(); }
  int video_mode() const { return backend_.video_mode(); }
  // Writes what the printer holds and hands the last screen to the backend.
  void end() {
    printer_.flush();
    backend_.program_ended(video_);
  }

 private:
  Backend& backend_;
  FileSystem& files_;
  Video video_;
  Printer printer_;
};

}  // namespace inv::platform
