// How many bytes the terminal backend sends: for a whole form, for one
// character typed into a field, and for a poll that changes nothing; and how
// long a poll takes. Goals: one typed character under 40 bytes; a whole
// form under twice the bytes of its text in UTF-8 plus its colour changes.
//
// The renderer writes into a pipe instead of a terminal, so every byte is
// counted. Usage: bench_terminal [TERM...] (default: xterm-256color xterm screen)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal_screen.h"

namespace {

using inv::platform::attribute;
using inv::platform::cp437_glyph;
using inv::platform::kColumns;
using inv::platform::kRows;
using inv::platform::TerminalScreen;
using inv::platform::Video;

// Colour changes cost an SGR sequence each; this is a typical one
// ("\033[30m\033[47m").
constexpr std::size_t kColourChangeBytes = 10;

class PipeTerminal {
 public:
  explicit PipeTerminal(const char* term) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    read_fd_ = fds[0];
    output_ = fdopen(fds[1], "w");
    input_ = std::fopen("/dev/null", "r");
    setenv("COLUMNS", "80", 1);
    setenv("LINES", "25", 1);
    screen_ = new TerminalScreen(output_, input_, term);
    sent();
  }
  ~PipeTerminal() {
    delete screen_;
    std::fclose(output_);
    std::fclose(input_);
    close(read_fd_);
  }
  TerminalScreen& screen() { return *screen_; }
  std::size_t sent() {
    std::fflush(output_);
    std::size_t total = 0;
    char buffer[1 << 16];
    ssize_t n;
    while ((n = read(read_fd_, buffer, sizeof buffer)) > 0) total += static_cast<std::size_t>(n);
    return total;
  }

 private:
  int read_fd_ = -1;
  std::FILE* output_ = nullptr;
  std::FILE* input_ = nullptr;
  TerminalScreen* screen_ = nullptr;
};

// A purchases-entry form as the program shows one: a double frame in white
// on blue, labels, entry fields in black on grey, a message on row 25.
Video typical_form() {
  Video video;
  video.set_colors(15, 1);
  video.clear();
  video.locate(1, 1);
  video.write("\xC9" + std::string(78, '\xCD') + "\xBB");
  for (int row = 2; row < kRows - 1; ++row) {
    video.put(row, 1, 0xBA, attribute(15, 1));
    video.put(row, kColumns, 0xBA, attribute(15, 1));
  }
  video.locate(kRows - 1, 1);
  video.write("\xC8" + std::string(78, '\xCD') + "\xBC");
  video.set_colors(14, 1);
  video.locate(2, 30);
  video.write("PURCHASES ENTRY");
  const char* labels[] = {
      "Item Number:", "Description:", "Quantity:", "Unit Cost:", "Reference:", "Supplier:", "Date:"};
  int row = 5;
  for (const char* label : labels) {
    video.set_colors(3, 1);
    video.locate(row, 8);
    video.write(label);
    video.set_colors(0, 7);
    video.locate(row, 24);
    video.write(row == 5 ? "A-1001      " : row == 7 ? "WIDGET, BLUE        " : "          ");
    row += 2;
  }
  video.set_colors(7, 0);
  video.locate(kRows, 1);
  video.write(" F10 save   Esc abandon   F4 delete");
  video.locate(9, 24);
  return video;
}

// The form's text in UTF-8 (each row without its trailing blanks) and the
// number of times the colours change in reading order.
std::pair<std::size_t, std::size_t> text_and_colour_changes(const Video& video) {
  std::size_t text = 0;
  std::size_t changes = 0;
  int previous = -1;
  for (int row = 1; row <= kRows; ++row) {
    int width = kColumns;
    while (width > 0 && cp437_glyph(video.char_at(row, width)) == " ") --width;
    for (int column = 1; column <= kColumns; ++column) {
      if (column <= width) text += cp437_glyph(video.char_at(row, column)).size();
      if (video.attr_at(row, column) != previous) ++changes;
      previous = video.attr_at(row, column);
    }
  }
  return {text, changes};
}

void measure(const char* term) {
  PipeTerminal terminal(term);
  TerminalScreen& screen = terminal.screen();
  Video video = typical_form();

  screen.render(video);
  const std::size_t form_bytes = terminal.sent();
  const auto [text, changes] = text_and_colour_changes(video);
  const std::size_t form_goal = 2 * (text + changes * kColourChangeBytes);

  // Typing "12.50" into the quantity field, one character per poll.
  std::vector<std::size_t> typed;
  for (char c : std::string("12.50")) {
    video.put(video.cursor_row(), video.cursor_column(), static_cast<std::uint8_t>(c), attribute(0, 7));
    video.locate(video.cursor_row(), video.cursor_column() + 1);
    screen.render(video);
    typed.push_back(terminal.sent());
  }
  std::size_t worst_typed = 0;
  for (std::size_t bytes : typed) worst_typed = std::max(worst_typed, bytes);

  // Tab to the next field: the cursor moves, nothing else.
  video.locate(11, 24);
  screen.render(video);
  const std::size_t move_bytes = terminal.sent();

  constexpr int kPolls = 20000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPolls; ++i) screen.render(video);
  const auto poll_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count() / kPolls;
  const std::size_t idle_bytes = terminal.sent();

  screen.resize();
  const auto redraw_start = std::chrono::steady_clock::now();
  screen.render(video);
  const auto redraw_us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - redraw_start).count();
  const std::size_t redraw_bytes = terminal.sent();

  std::printf("%s\n", term);
  std::printf("  whole form:        %5zu bytes (text %zu bytes, %zu colour changes; goal under %zu) %s\n", form_bytes,
              text, changes, form_goal, form_bytes < form_goal ? "met" : "MISSED");
  std::printf("  typed character:   %5zu bytes at most (", worst_typed);
  for (std::size_t i = 0; i < typed.size(); ++i) std::printf("%s%zu", i ? " " : "", typed[i]);
  std::printf("; goal under 40) %s\n", worst_typed < 40 ? "met" : "MISSED");
  std::printf("  cursor move:       %5zu bytes\n", move_bytes);
  std::printf("  %d idle polls:  %5zu bytes, %lld ns a poll\n", kPolls, idle_bytes, static_cast<long long>(poll_ns));
  std::printf("  redraw after resize: %3zu bytes, %lld us\n", redraw_bytes, static_cast<long long>(redraw_us));
}

}  // namespace

int main(int argc, char** argv) {
  inv::platform::use_utf8_locale();
  std::vector<const char*> terms(argv + 1, argv + argc);
  if (terms.empty()) terms = {"xterm-256color", "xterm", "screen"};
  for (const char* term : terms) measure(term);
  return 0;
}
