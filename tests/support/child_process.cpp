/*
 * Forks a child that runs a function and lets parent and child meet at agreed points by passing
 * single bytes over two pipes, one each way. A wait on either side is a blocking read that also
 * ends when the other side closes its end, so a dead partner shows up as a failed read instead of
 * a hang. The exit is collected with waitpid at most once: reaped_ guards the pid and status_
 * keeps the result for later calls.
 */
#include "support/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace inv::test {
namespace {

void make_pipe(int ends[2]) {
  if (::pipe(ends) != 0) throw std::runtime_error("pipe failed");
}

bool write_byte(int fd) {
  const char byte = 'x';
  for (;;) {
    if (::write(fd, &byte, 1) == 1) return true;
    if (errno != EINTR) return false;
  }
}

bool read_byte(int fd) {
  char byte;
  for (;;) {
    const ssize_t got = ::read(fd, &byte, 1);
    if (got == 1) return true;
    if (got == 0 || errno != EINTR) return false;
  }
}

}  // namespace

void ChildProcess::Link::signal() {
  if (!write_byte(to_parent_)) ::_exit(3);
}

void ChildProcess::Link::wait() {
  // The parent gone means the test is over.
  if (!read_byte(from_parent_)) ::_exit(3);
}

ChildProcess::ChildProcess(const std::function<int(Link&)>& body) {
  int up[2], down[2];
  make_pipe(up);
  make_pipe(down);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::close(up[0]);
    ::close(down[1]);
    // Each process keeps just the ends it uses. A leftover write end here would keep the child's
    // own read from ever seeing the parent go.
    Link link(up[1], down[0]);
    int status = 2;
    try {
      status = body(link);
    } catch (...) {
    }
    ::_exit(status);
  }
  ::close(up[1]);
  ::close(down[0]);
  from_child_ = up[0];
  to_child_ = down[1];
}

ChildProcess::~ChildProcess() {
  if (!reaped_) {
    kill();
    finish();
  }
  ::close(from_child_);
  ::close(to_child_);
}

bool ChildProcess::wait_for_signal() { return read_byte(from_child_); }

bool ChildProcess::signal_given() {
  pollfd ready{from_child_, POLLIN, 0};
  // poll also reports a closed pipe as ready, so the read decides: it gets end of file and returns
  // false.
  return ::poll(&ready, 1, 0) == 1 && read_byte(from_child_);
}

void ChildProcess::release() { write_byte(to_child_); }

void ChildProcess::kill() {
  if (!reaped_) ::kill(pid_, SIGKILL);
}

bool ChildProcess::ended() {
  if (!reaped_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return reaped_;
}

int ChildProcess::finish() {
  if (!reaped_) {
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }
  return status_;
}

bool ChildProcess::exited_with(int status) {
  const int wait_status = finish();
  return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == status;
}

void sleep_for(std::chrono::nanoseconds duration) {
  const auto ns = duration.count();
  // 1.5 s is 1,500,000,000 ns, which gives 1 second and 500,000,000 ns.
  timespec wait{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  while (::nanosleep(&wait, &wait) != 0) {
  }
}

}  // namespace inv::test
