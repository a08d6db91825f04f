// The terminal backend: renders video memory in a real terminal through
// ncursesw and decodes the terminal's input into PC key codes.
#pragma once

#include <memory>

#include "platform/backend.h"

namespace inv::platform {

class TerminalBackend : public Backend {
 public:
  // Takes over the terminal; it is restored by the destructor, by
  // program_ended(), and on SIGTERM, SIGHUP, SIGINT and crash signals.
  TerminalBackend();
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  int video_mode() const override;
  Key read_key(const Video& video) override;
  bool key_waiting(const Video& video) override;
  bool glance_at_keyboard(const Video& video) override;
  void show(const Video& video) override;
  void tone(int frequency_hz, double clock_ticks) override;
  void beep() override;
  std::string today() const override;
  DateTime local_time() const override;
  Station station() const override;
  void program_ended(const Video& video) override;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace inv::platform
