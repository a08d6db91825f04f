/*
 * Restores the terminal when an ending signal, a crash signal or a normal exit finds the guard
 * armed. The constructor saves the terminal modes, opens the resize pipe and installs the
 * handlers; arm() then supplies the reset bytes, and disarm() or the first restore switches the
 * guard off. A resize sets a flag and writes a byte to the pipe, which wakes a poll on
 * resize_fd(); take_resize() then consumes both. Handlers receive no object, so all this state
 * sits in one global and a second guard is refused while one exists.
 */
#include "platform/terminal_signals.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace inv::platform {
namespace {

constexpr std::array kEndingSignals = {SIGTERM, SIGHUP, SIGINT};
constexpr std::array kCrashSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
constexpr int kHighestSignal = 64;

// What the handlers need, in the only storage they can reach.
struct Emergency {
  bool exists = false;
  int tty_fd = -1;
  int out_fd = -1;
  termios saved{};
  bool have_saved = false;
  std::array<char, 512> reset{};
  std::size_t reset_length = 0;
  volatile std::sig_atomic_t armed = 0;
  int resize_read_fd = -1;
  int resize_write_fd = -1;
  volatile std::sig_atomic_t resized = 0;
  std::array<struct sigaction, kHighestSignal + 1> previous{};
  std::array<bool, kHighestSignal + 1> installed{};
  bool at_exit_registered = false;
};
Emergency emergency;

void restore_terminal() {
  if (!emergency.armed) return;
  // Cleared before the work, so a crash during the restore or a later exit does not begin it
  // again.
  emergency.armed = 0;
  std::size_t written = 0;
  while (written < emergency.reset_length) {
    const ssize_t n = write(emergency.out_fd, emergency.reset.data() + written, emergency.reset_length - written);
    if (n <= 0 && errno != EINTR) break;
    // A write may take only part: if 30 of 40 bytes went out, the next starts at offset 30.
    if (n > 0) written += static_cast<std::size_t>(n);
  }
  if (emergency.have_saved) tcsetattr(emergency.tty_fd, TCSANOW, &emergency.saved);
}

void on_ending_signal(int signal_number) {
  const int saved_errno = errno;
  restore_terminal();
  std::signal(signal_number, SIG_DFL);
  // The signal is blocked while its handler runs, so this one is delivered on return, and the
  // default action ends the process with the signal as its visible cause.
  std::raise(signal_number);
  errno = saved_errno;
}

void on_crash_signal(int signal_number) {
  restore_terminal();
  // Whatever handled the crash before gets it next, with the terminal already restored.
  sigaction(signal_number, &emergency.previous[signal_number], nullptr);
  emergency.installed[signal_number] = false;
  std::raise(signal_number);
}

void on_resize(int) {
  const int saved_errno = errno;
  emergency.resized = 1;
  const char byte = 1;
  // A full pipe already says that a resize is waiting.
  [[maybe_unused]] const ssize_t n = write(emergency.resize_write_fd, &byte, 1);
  errno = saved_errno;
}

void install(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  // A signal ignored from the start stays ignored, as SIGHUP is under nohup.
  if (sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return;
  if (sigaction(signal_number, &action, &emergency.previous[signal_number]) == 0) {
    emergency.installed[signal_number] = true;
  }
}

}  // namespace

TerminalGuard::TerminalGuard(int tty_fd, int out_fd) {
  if (emergency.exists) throw std::logic_error("the terminal is already taken");
  int fds[2];
  // Non-blocking, so a full pipe cannot hang the resize handler and draining stops once the pipe
  // is empty.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot make the resize pipe");
  emergency.exists = true;
  emergency.tty_fd = tty_fd;
  emergency.out_fd = out_fd;
  emergency.have_saved = tcgetattr(tty_fd, &emergency.saved) == 0;
  emergency.resize_read_fd = fds[0];
  emergency.resize_write_fd = fds[1];
  emergency.resized = 0;
  emergency.armed = 0;
  for (int signal_number : kEndingSignals) install(signal_number, on_ending_signal, 0);
  for (int signal_number : kCrashSignals) install(signal_number, on_crash_signal, 0);
  install(SIGWINCH, on_resize, SA_RESTART);
  if (!emergency.at_exit_registered) {
    emergency.at_exit_registered = std::atexit(restore_terminal) == 0;
  }
}

TerminalGuard::~TerminalGuard() {
  disarm();
  for (int signal_number = 1; signal_number <= kHighestSignal; ++signal_number) {
    // Handlers are put back before the pipe closes, so on_resize cannot write to a closed
    // descriptor.
    if (emergency.installed[signal_number]) sigaction(signal_number, &emergency.previous[signal_number], nullptr);
    emergency.installed[signal_number] = false;
  }
  close(emergency.resize_read_fd);
  close(emergency.resize_write_fd);
  emergency.resize_read_fd = emergency.resize_write_fd = -1;
  emergency.exists = false;
}

void TerminalGuard::arm(std::string_view reset_bytes) {
  // Off while the bytes are replaced, so that a signal in between does not send a half-copied
  // sequence; at most 512 bytes are kept.
  emergency.armed = 0;
  emergency.reset_length = std::min(reset_bytes.size(), emergency.reset.size());
  std::copy_n(reset_bytes.begin(), emergency.reset_length, emergency.reset.begin());
  emergency.armed = 1;
}

void TerminalGuard::disarm() { emergency.armed = 0; }

int TerminalGuard::resize_fd() const { return emergency.resize_read_fd; }

bool TerminalGuard::take_resize() {
  // The flag costs nothing to look at; the pipe is read only after a resize.
  // Cleared before the pipe is drained, a resize that comes in between is
  // taken again next time rather than lost.
  if (!emergency.resized) return false;
  emergency.resized = 0;
  char buffer[64];
  while (read(emergency.resize_read_fd, buffer, sizeof buffer) > 0) {
  }
  return true;
}

}  // namespace inv::platform
