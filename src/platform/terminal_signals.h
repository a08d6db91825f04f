// Gives the terminal back however the program ends, and notices resizes.
//
// While armed, SIGTERM, SIGHUP and SIGINT restore the terminal and end the
// process as the signal would have; SIGSEGV, SIGABRT, SIGBUS and SIGFPE
// restore it and go on to the handler that was there before (by default a
// crash). Restoring means writing the reset bytes given to arm() and putting
// back the terminal modes saved at construction; a normal exit through
// exit() does the same. SIGWINCH sets a flag and makes resize_fd() readable. A signal that
// was ignored when the guard was made stays ignored.
//
// A signal handler can reach only static storage, so the guard keeps what
// the handlers need there, prepared before they are installed; they make
// async-signal-safe calls only. One guard exists at a time.
#pragma once

#include <string_view>

namespace inv::platform {

class TerminalGuard {
 public:
  // Saves the modes of the terminal on tty_fd; reset bytes go to out_fd.
  // Throws std::logic_error when another guard exists and
  // std::runtime_error when the resize pipe cannot be made.
  TerminalGuard(int tty_fd, int out_fd);
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

  // From now on an ending signal restores the terminal with these bytes.
  void arm(std::string_view reset_bytes);
  // The terminal was given back in order; signals no longer touch it.
  void disarm();

  // Readable after a resize until take_resize() is called.
  int resize_fd() const;
  // True when the terminal was resized since the last call; costs no
  // system call when it was not.
  bool take_resize();
};

}  // namespace inv::platform
