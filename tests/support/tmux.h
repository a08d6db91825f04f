// A real terminal for end-to-end tests: a tmux server of the test's own
// (tmux -L with a unique socket name, no configuration file) holding one
// window, 80 x 25 unless told otherwise, with the status line off and the
// chosen TERM, running one shell command in a given directory. The test
// types at it, reads the screen back as text, and learns when and how the
// command ended (the pane stays, unchanged, after its command exits). The
// server is killed when the object goes.
#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace inv::test {

// Waits until the condition holds, polling; false on timeout.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs a shell command and returns what it wrote to standard output.
std::string run_command(const std::string& command);

class Tmux {
 public:
  struct Options {
    std::string term = "xterm-256color";
    int columns = 80;
    int rows = 25;
  };

  // Starts the server and runs `command` with sh in `directory`. Throws
  // std::runtime_error when tmux cannot be started.
  Tmux(const std::string& command, const std::string& directory);
  Tmux(const std::string& command, const std::string& directory, Options options);
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Types text as it stands: every character is a key.
  void send_text(std::string_view text);
  // Presses keys by their tmux names: Enter, Escape, Tab, BTab, BSpace, Up,
  // Down, Left, Right, Home, End, PPage, NPage, IC, DC, F1 to F12, and
  // modified ones such as C-Left or C-d.
  void send_keys(std::initializer_list<std::string_view> names);
  // Writes these bytes to the command's terminal exactly (escape sequences
  // of one's own choosing).
  void send_bytes(std::string_view bytes);

  // The screen as rows of text, trailing blanks removed; always `rows` of them.
  std::vector<std::string> screen() const;
  // One row of the screen, counted from 1.
  std::string row(int row) const;
  // `length` cells of a row from a column (both from 1), blanks past the end
  // of the row. Rows come as UTF-8, one character a cell.
  std::string text_at(int row, int column, std::size_t length) const;
  // The cursor as row and column, counted from 1.
  std::pair<int, int> cursor() const;
  // Waits until the cursor stands there; false on timeout.
  bool cursor_reaches(int row, int column, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Waits until the text stands anywhere on the screen; false on timeout.
  bool wait_for_text(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Types text and Enter, as at a menu, then waits for `shows`; false on timeout.
  bool enter(std::string_view text, std::string_view shows);

  // Makes the window this size; the command sees a resize (SIGWINCH).
  void resize(int columns, int rows);

  // A tmux format evaluated for the pane, e.g. "#{cursor_x}", "#{alternate_on}".
  std::string format(std::string_view format) const;

  bool exited() const;
  // The command's exit status once it has exited (128 + n after signal n,
  // as the shell counts).
  std::optional<int> exit_status() const;
  // Waits for the command to exit; its status, or none on timeout.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  std::string run(std::vector<std::string> arguments, bool check = true) const;

  Options options_;
  std::string socket_;
  std::string scratch_;  // where the shell leaves the command's exit status
};

}  // namespace inv::test
