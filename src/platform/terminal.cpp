#include "platform/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "platform/key_decoder.h"
#include "platform/terminal_screen.h"
#include "platform/terminal_signals.h"

namespace inv::platform {
namespace {

using Clock = KeyDecoder::Clock;
// A burst of tones rings the bell once.
constexpr std::chrono::milliseconds kBellInterval{100};
// How often long work looks at the keyboard: often enough that a key feels
// taken at once, seldom enough that a look per record costs nothing.
constexpr std::chrono::milliseconds kGlanceInterval{2};

}  // namespace

class TerminalBackend::Impl {
 public:
  Impl() : guard_(STDIN_FILENO, STDOUT_FILENO), screen_(stdout, stdin) {
    for (const auto& [name, key] : terminfo_keys()) {
      decoder_.add_sequence(screen_.string_capability(name), key);
    }
    guard_.arm(screen_.reset_sequence());
  }

  ~Impl() { give_back(); }

  int video_mode() const { return screen_.depth() == ColorDepth::kMonochrome ? 7 : 3; }

  Key read_key(const Video& video) {
    if (screen_.released()) throw std::logic_error("a key was asked for after the program ended");
    show(video);
    while (!decoder_.has_key()) {
      int timeout_ms = -1;
      if (auto deadline = decoder_.deadline()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
        timeout_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
      }
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {guard_.resize_fd(), POLLIN, 0}};
      if (poll(fds, 2, timeout_ms) < 0 && errno != EINTR) throw std::runtime_error("cannot wait for the keyboard");
      if (fds[1].revents != 0) show(video);
      if (fds[0].revents != 0) read_input();
      decoder_.advance(Clock::now());
    }
    return decoder_.next_key();
  }

  bool key_waiting(const Video& video) {
    if (screen_.released()) return false;
    show(video);
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    while (!decoder_.has_key() && poll(&fd, 1, 0) > 0) read_input();
    decoder_.advance(Clock::now());
    return decoder_.has_key();
  }

  // Between looks only a key already decoded is seen; the screen is shown
  // by whoever changes it (the count of long work shows itself).
  bool glance_at_keyboard(const Video& video) {
    if (decoder_.has_key()) return true;
    const auto now = Clock::now();
    if (now < next_glance_) return false;
    next_glance_ = now + kGlanceInterval;
    return key_waiting(video);
  }

  void ring() {
    const auto now = Clock::now();
    if (last_bell_ && now - *last_bell_ < kBellInterval) return;
    last_bell_ = now;
    screen_.bell();
  }

  // Shows video memory, after taking in a resize; a terminal too small for
  // it shows a notice instead until it is made larger.
  void show(const Video& video) {
    if (screen_.released()) return;
    if (guard_.take_resize()) screen_.resize();
    while (!screen_.large_enough()) {
      screen_.show_too_small_notice();
      pollfd fd{guard_.resize_fd(), POLLIN, 0};
      if (poll(&fd, 1, -1) < 0 && errno != EINTR) throw std::runtime_error("cannot wait for the terminal");
      if (guard_.take_resize()) screen_.resize();
    }
    screen_.render(video);
  }

  void program_ended(const Video& video) {
    if (screen_.released()) return;
    give_back();
    const std::string text = readable_text(video);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }

 private:
  void give_back() {
    guard_.disarm();
    screen_.release();
  }

  void read_input() {
    char buffer[256];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
      decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), Clock::now());
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // Without its terminal the program can only end; unwinding closes
      // the files on the way out.
      throw std::runtime_error("the terminal has gone away");
    }
  }

  TerminalGuard guard_;  // first: its handlers must be in place before ncurses looks
  TerminalScreen screen_;
  KeyDecoder decoder_;
  std::optional<Clock::time_point> last_bell_;
  Clock::time_point next_glance_{};
};

TerminalBackend::TerminalBackend() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw std::runtime_error("the program needs a terminal for its input and output");
  }
  use_utf8_locale();
  impl_ = std::make_unique<Impl>();
}
TerminalBackend::~TerminalBackend() = default;

int TerminalBackend::video_mode() const { return impl_->video_mode(); }
Key TerminalBackend::read_key(const Video& video) { return impl_->read_key(video); }
bool TerminalBackend::key_waiting(const Video& video) { return impl_->key_waiting(video); }
bool TerminalBackend::glance_at_keyboard(const Video& video) { return impl_->glance_at_keyboard(video); }
void TerminalBackend::show(const Video& video) { impl_->show(video); }
void TerminalBackend::tone(int, double) { impl_->ring(); }
void TerminalBackend::beep() { impl_->ring(); }

std::string TerminalBackend::today() const { return local_now().date; }
DateTime TerminalBackend::local_time() const { return local_now(); }
Station TerminalBackend::station() const { return this_station(); }

void TerminalBackend::program_ended(const Video& video) { impl_->program_ended(video); }

}  // namespace inv::platform
