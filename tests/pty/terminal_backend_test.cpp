// The terminal backend on a real pseudo-terminal: a child process takes the
// terminal as the program would, while the test types at the other end,
// reads what was sent to the screen and what the child reports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal.h"
#include "platform/terminal_screen.h"

namespace inv::platform {
namespace {

using namespace std::chrono_literals;

// A child process on a new 80 x 25 pseudo-terminal. The body writes lines
// of report to the fd it is given.
class PtyChild {
 public:
  PtyChild(const char* term, const std::function<void(int report_fd)>& body) {
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kColumns;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
    tcgetattr(slave_, &modes_before_);
    int report[2];
    if (pipe(report) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      close(report[0]);
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, STDIN_FILENO);
      dup2(slave_, STDOUT_FILENO);
      // A sanitizer's report of a crash lands on the terminal, not in the log.
      dup2(slave_, STDERR_FILENO);
      close(slave_);
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      setenv("TERM", term, 1);
      unsetenv("TMUX");
      int status = 0;
      try {
        body(report[1]);
      } catch (const std::exception& e) {
        report_line(report[1], std::string("exception: ") + e.what());
        status = 3;
      }
      _exit(status);
    }
    close(report[1]);
    report_ = report[0];
  }

  ~PtyChild() {
    if (!reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
    close(report_);
  }

  static void report_line(int fd, const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const auto n = write(fd, text.data(), text.size());
  }

  void send(std::string_view bytes) { [[maybe_unused]] const auto n = write(master_, bytes.data(), bytes.size()); }

  // Reads what the child sent to the terminal until `text` shows up after
  // byte `from` of everything read so far.
  bool wait_for_output(std::string_view text, std::size_t from = 0, std::chrono::milliseconds timeout = 5s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (output_.find(text, std::min(from, output_.size())) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= end) return false;
      read_output(10ms);
    }
    return true;
  }

  // Waits for the next line of report.
  std::string next_report(std::chrono::milliseconds timeout = 5s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (auto newline = reports_.find('\n'); newline != std::string::npos) {
        std::string line = reports_.substr(0, newline);
        reports_.erase(0, newline + 1);
        return line;
      }
      if (std::chrono::steady_clock::now() >= end) return "(no report)";
      read_output(0ms);
      pollfd fd{report_, POLLIN, 0};
      if (poll(&fd, 1, 10) > 0) {
        char buffer[256];
        const ssize_t n = read(report_, buffer, sizeof buffer);
        if (n > 0) reports_.append(buffer, static_cast<std::size_t>(n));
        if (n == 0) read_output(10ms);
      }
    }
  }

  // Waits for the child to end, reading its output meanwhile.
  int wait() {
    int status = 0;
    for (int i = 0; i < 500 && waitpid(pid_, &status, WNOHANG) == 0; ++i) read_output(10ms);
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    reaped_ = true;
    read_output(20ms);
    return status;
  }

  void resize(int columns, int rows) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_, TIOCSWINSZ, &size);
  }

  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }
  termios modes_now() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
  }
  const termios& modes_before() const { return modes_before_; }

 private:
  void read_output(std::chrono::milliseconds timeout) {
    pollfd fd{master_, POLLIN, 0};
    while (poll(&fd, 1, static_cast<int>(timeout.count())) > 0) {
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      output_.append(buffer, static_cast<std::size_t>(n));
      timeout = 0ms;
    }
  }

  int master_ = -1;
  int slave_ = -1;
  int report_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  termios modes_before_{};
  std::string output_;
  std::string reports_;
};

std::string hex(const Key& key) {
  std::ostringstream text;
  for (unsigned char c : key) text << (text.tellp() > 0 ? " " : "") << static_cast<int>(c);
  return text.str();
}

Video ready_screen() {
  Video video;
  video.set_colors(15, 1);
  video.clear();
  video.locate(2, 2);
  video.write("\xC9\xCD\xCD\xBB READY");
  return video;
}

// The terminal modes a shell needs back: line editing, echo, signals,
// carriage return read as line feed, output processing.
void expect_modes_restored(const PtyChild& child) {
  const termios now = child.modes_now();
  const termios& before = child.modes_before();
  for (tcflag_t flag : {ICANON, ECHO, ISIG, IEXTEN}) EXPECT_EQ(now.c_lflag & flag, before.c_lflag & flag) << flag;
  for (tcflag_t flag : {ICRNL, IXON}) EXPECT_EQ(now.c_iflag & flag, before.c_iflag & flag) << flag;
  EXPECT_EQ(now.c_oflag & OPOST, before.c_oflag & OPOST);
  EXPECT_TRUE(now.c_lflag & ICANON);
  EXPECT_TRUE(now.c_lflag & ECHO);
}

// Takes the terminal, reports "ready", then reports every key until "q" and
// ends the program with a message on row 23.
void key_loop(int report) {
  TerminalBackend backend;
  Video video = ready_screen();
  backend.key_waiting(video);
  PtyChild::report_line(report, "ready");
  for (;;) {
    const Key key = backend.read_key(video);
    PtyChild::report_line(report, hex(key));
    if (key == "q") break;
  }
  video.locate(23, 20);
  video.write("  SUPPLIER FILE NOT FOUND!");
  backend.program_ended(video);
}

TEST(TerminalBackendOnPty, KeysFromTheTerminalArrivePcCoded) {
  const struct {
    std::vector<std::string> pieces;  // written 10 ms apart
    std::string key;
  } cases[] = {
      {{"\033[A"}, "0 72"},
      {{"\033OP"}, "0 59"},
      {{"\033[1;5H"}, "0 119"},
      {{"\033[1;", "5D"}, "0 115"},
      {{"\033", "[", "6;5~"}, "0 118"},
      {{"\033[[E"}, "0 63"},
      {{"\033[G"}, "0 76"},
      {{"\033[Z"}, "0 15"},
      {{"\x7f"}, "8"},
      {{"\r"}, "13"},
      {{"\x04"}, "4"},
      {{"a"}, "97"},
      {{"\xc3\xa9"}, "130"},
      {{"\033[99~z"}, "122"},
      {{"\033"}, "27"},
  };
  PtyChild child("xterm-256color", key_loop);
  ASSERT_EQ(child.next_report(), "ready");
  EXPECT_TRUE(child.wait_for_output("╔══╗ READY"));
  for (const auto& [pieces, key] : cases) {
    for (const auto& piece : pieces) {
      child.send(piece);
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(child.next_report(), key) << pieces.front().substr(1);
  }
  child.send("q");
  EXPECT_EQ(child.next_report(), "113");
  const int status = child.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // The main screen is back, and the last screen's text is left on it.
  const std::string& output = child.output();
  const auto left = output.rfind("\033[?1049l");
  ASSERT_NE(left, std::string::npos);
  EXPECT_NE(output.find("\n" + std::string(19, ' ') + "  SUPPLIER FILE NOT FOUND!", left), std::string::npos);
  EXPECT_NE(output.find(" ╔══╗ READY", left), std::string::npos);
  expect_modes_restored(child);
}

// The decoder's own test holds the delay to the millisecond; here the bound
// leaves room for a loaded machine waking the process late.
TEST(TerminalBackendOnPty, EscAloneArrivesAfterItsDelay) {
  PtyChild child("xterm-256color", [](int report) {
    TerminalBackend backend;
    Video video = ready_screen();
    backend.key_waiting(video);
    PtyChild::report_line(report, "ready");
    const Key first = backend.read_key(video);
    const auto pressed = std::chrono::steady_clock::now();
    PtyChild::report_line(report, hex(first));
    const Key esc = backend.read_key(video);
    const auto waited = std::chrono::steady_clock::now() - pressed;
    PtyChild::report_line(
        report,
        hex(esc) + " after " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
    backend.program_ended(video);
  });
  ASSERT_EQ(child.next_report(), "ready");
  // "x" and Esc written together: the Esc is alone, so it comes after the
  // delay, measured from the moment x was read.
  child.send("x\033");
  EXPECT_EQ(child.next_report(), "120");
  const std::string esc = child.next_report();
  std::smatch match;
  ASSERT_TRUE(std::regex_match(esc, match, std::regex("27 after (\\d+)"))) << esc;
  EXPECT_GE(std::stoi(match[1]), 20);
  EXPECT_LE(std::stoi(match[1]), 150);
  child.wait();
}

TEST(TerminalBackendOnPty, KeyWaitingNeitherBlocksNorLosesKeys) {
  PtyChild child("xterm-256color", [](int report) {
    TerminalBackend backend;
    Video video = ready_screen();
    const auto start = std::chrono::steady_clock::now();
    int waiting = 0;
    for (int i = 0; i < 200; ++i) waiting += backend.key_waiting(video) ? 1 : 0;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    PtyChild::report_line(report, "polled " + std::to_string(waiting) + (took < 1s ? " quickly" : " slowly"));
    while (!backend.key_waiting(video)) std::this_thread::sleep_for(1ms);
    PtyChild::report_line(report, hex(backend.read_key(video)));
    PtyChild::report_line(report, hex(backend.read_key(video)));
    backend.program_ended(video);
  });
  EXPECT_EQ(child.next_report(), "polled 0 quickly");
  child.send("\033[Bk");
  EXPECT_EQ(child.next_report(), "0 80");
  EXPECT_EQ(child.next_report(), "107");
  child.wait();
}

// Long work glances at the keyboard at every record and shows its screen
// without reading a key; a glance between looks answers from the last one,
// so these check what it sees, not how often it looks.
TEST(TerminalBackendOnPty, ShowDrawsWithoutAKeyAndGlancesSeeEveryKeyAndResize) {
  PtyChild child("xterm-256color", [](int report) {
    TerminalBackend backend;
    Video video = ready_screen();
    backend.show(video);
    PtyChild::report_line(report, "shown");
    // Work that glances until a key comes, twice; each key is read as it
    // would be by a report's cancel check.
    for (int key = 0; key < 2; ++key) {
      while (!backend.glance_at_keyboard(video)) {
      }
      PtyChild::report_line(report, hex(backend.read_key(video)));
    }
    // A key typed ahead with the first is waiting at once.
    PtyChild::report_line(report, backend.glance_at_keyboard(video) ? hex(backend.read_key(video)) : "none");
    video.locate(5, 2);
    video.write("WORKING");
    PtyChild::report_line(report, "working");
    while (!backend.glance_at_keyboard(video)) {
    }
    PtyChild::report_line(report, hex(backend.read_key(video)));
    backend.program_ended(video);
  });
  ASSERT_EQ(child.next_report(), "shown");
  EXPECT_TRUE(child.wait_for_output("╔══╗ READY")) << "shown with no key asked for";
  child.send("C");
  EXPECT_EQ(child.next_report(), "67");
  child.send("\033[Bc");
  EXPECT_EQ(child.next_report(), "0 80");
  EXPECT_EQ(child.next_report(), "99");
  ASSERT_EQ(child.next_report(), "working");
  const std::size_t from = child.output().size();
  child.resize(100, 30);
  EXPECT_TRUE(child.wait_for_output("WORKING", from)) << "a resize while glancing redraws the screen";
  child.send("q");
  EXPECT_EQ(child.next_report(), "113");
  child.wait();
}

TEST(TerminalBackendOnPty, EndingAndCrashSignalsRestoreTheTerminal) {
  const struct {
    int signal_number;
    bool ends_by_that_signal;  // crash signals may pass through a sanitizer's handler first
  } cases[] = {{SIGTERM, true}, {SIGHUP, true}, {SIGINT, true}, {SIGABRT, false}, {SIGSEGV, false}};
  for (const auto& [signal_number, ends_by_that_signal] : cases) {
    SCOPED_TRACE(strsignal(signal_number));
    PtyChild child("xterm-256color", [](int report) {
      TerminalBackend backend;
      Video video = ready_screen();
      video.set_cursor_lines(3, 7);
      video.show_cursor(false);
      backend.key_waiting(video);
      PtyChild::report_line(report, "ready");
      for (;;) backend.key_waiting(video);
    });
    ASSERT_EQ(child.next_report(), "ready");
    const std::size_t taken = child.output().size();
    kill(child.pid(), signal_number);
    const int status = child.wait();
    if (ends_by_that_signal) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    } else {
      EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::string after = child.output().substr(taken);
    EXPECT_NE(after.find("\033[?1049l"), std::string::npos) << "main screen back";
    EXPECT_NE(after.find("\033[?25h"), std::string::npos) << "cursor shown";
    EXPECT_NE(after.find("\033[0 q"), std::string::npos) << "cursor shape back";
    expect_modes_restored(child);
  }
}

TEST(TerminalBackendOnPty, TooSmallTerminalWaitsAndResizeRedrawsEverything) {
  PtyChild child("xterm-256color", key_loop);
  ASSERT_EQ(child.next_report(), "ready");
  std::size_t from = child.output().size();
  child.resize(60, 20);
  EXPECT_TRUE(child.wait_for_output(kTooSmallNotice, from));
  child.send("a");  // typed while the screen is too small: kept for later
  std::this_thread::sleep_for(50ms);
  from = child.output().size();
  child.resize(100, 30);
  EXPECT_TRUE(child.wait_for_output("╔══╗ READY", from)) << "the whole screen is drawn again";
  EXPECT_EQ(child.next_report(), "97");
  child.send("q");
  EXPECT_EQ(child.next_report(), "113");
  child.wait();
}

TEST(TerminalBackendOnPty, BellRingsAtMostOncePerTenthOfASecond) {
  PtyChild child("xterm-256color", [](int report) {
    TerminalBackend backend;
    Video video = ready_screen();
    backend.key_waiting(video);
    for (int i = 0; i < 10; ++i) backend.tone(1300, 0.1);
    backend.beep();
    std::this_thread::sleep_for(150ms);
    backend.beep();
    backend.program_ended(video);
    PtyChild::report_line(report, "done");
  });
  EXPECT_EQ(child.next_report(), "done");
  child.wait();
  const std::string& output = child.output();
  EXPECT_EQ(std::count(output.begin(), output.end(), '\a'), 2);
}

TEST(TerminalBackendOnPty, VideoModeDateAndTheNeedForATerminal) {
  const struct {
    const char* term;
    std::string mode;
  } cases[] = {{"xterm-256color", "3"}, {"xterm", "3"}, {"xterm-mono", "7"}};
  for (const auto& [term, mode] : cases) {
    PtyChild child(term, [](int report) {
      TerminalBackend backend;
      PtyChild::report_line(report, std::to_string(backend.video_mode()));
      PtyChild::report_line(report, backend.today());
    });
    EXPECT_EQ(child.next_report(), mode) << term;
    const std::string today = child.next_report();
    char expected[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(expected, sizeof expected, "%m-%d-%Y", std::localtime(&now));
    EXPECT_EQ(today, expected);
    child.wait();
  }

  PtyChild without_terminal("xterm-256color", [](int report) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    try {
      TerminalBackend backend;
      PtyChild::report_line(report, "taken");
    } catch (const std::runtime_error&) {
      PtyChild::report_line(report, "refused");
    }
  });
  EXPECT_EQ(without_terminal.next_report(), "refused");
  without_terminal.wait();
}

}  // namespace
}  // namespace inv::platform
