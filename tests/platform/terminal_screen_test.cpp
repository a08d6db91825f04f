/*
 * Checks how a Video page becomes plain text, when a cursor counts as the insert shape, and which
 * bytes a TerminalScreen sends for a page. The output tests build a PipedScreen for a named
 * terminal type, render a Video into it, and take the bytes back with sent(), which empties the
 * pipe so that the next check sees only later output. Where escape sequences would get in the way,
 * without_sequences() reduces those bytes to the visible text. Order matters in these tests: one
 * screen is often rendered several times, and each step relies on what the last one left drawn.
 */
#include "platform/terminal_screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/cp437.h"

namespace inv::platform {
namespace {

// Blank rows above the first text are dropped, but blank rows between texts stay as empty lines,
// so the layout survives.
TEST(ScreenText, LastScreenKeepsRowsWithTextTrimmed) {
  Video video;
  EXPECT_EQ(readable_text(video), "");

  // Blanks of every kind: NUL, space, and FF, in any colour.
  video.put(3, 1, 0x00, 0x70);
  video.put(4, 80, 0xFF, 0x07);
  EXPECT_EQ(readable_text(video), "");

  video.locate(23, 20);
  video.write("  SUPPLIER FILE NOT FOUND!");
  EXPECT_EQ(readable_text(video), std::string(19, ' ') + "  SUPPLIER FILE NOT FOUND!\n");

  // Row 20 loses its three trailing spaces. Its own line end plus the empty rows 21 and 22 give
  // the three line feeds before row 23.
  video.locate(20, 24);
  video.write("\xC9\xCD\xBB   ");
  EXPECT_EQ(readable_text(video),
            std::string(23, ' ') + "╔═╗\n\n\n" + std::string(19, ' ') + "  SUPPLIER FILE NOT FOUND!\n");
}

TEST(ScreenText, FullRowAndBottomRowAreKept) {
  Video video;
  video.locate(25, 1);
  // Stops after 79 cells: writing the 80th on row 25 would scroll the page. The corner is filled
  // with put(), which gives a position directly.
  for (int column = 1; column < kColumns; ++column) video.write("\xB1");
  video.put(25, 80, 'Z', 0x07);
  video.put(1, 1, 'A', 0x07);
  const std::string text = readable_text(video);
  std::string bottom;
  for (int column = 1; column < kColumns; ++column) bottom += "▒";
  // The first line feed ends row 1 and the 23 that follow stand for the empty rows 2 to 24.
  EXPECT_EQ(text, "A\n" + std::string(23, '\n') + bottom + "Z\n");
}

// What counts is the distance from start to end line, not where the cursor sits: 7 to 12 is an
// insert cursor, while 11 to 12 and 6 to 7 are not.
TEST(CursorShape, InsertShapeIsTheTallOne) {
  const struct {
    int start, end;
    bool insert;
  } cases[] = {{3, 7, true}, {7, 12, true}, {0, 7, true}, {6, 7, false}, {11, 12, false}, {7, 7, false}};
  for (const auto& c : cases) EXPECT_EQ(is_insert_cursor(c.start, c.end), c.insert) << c.start << "-" << c.end;
}

// Either the name or the capability is enough: vt100 is refused by name but accepted once the
// capability is there. For "screen" the answer depends on running under tmux.
TEST(CursorShape, SupportedWhereTheTerminalTakesDecscusr) {
  const struct {
    const char* term;
    bool capability, tmux, supported;
  } cases[] = {
      {"xterm-256color", false, false, true}, {"xterm", false, false, true},   {"tmux-256color", false, false, true},
      {"screen", false, true, true},          {"screen", false, false, false}, {"linux", false, false, false},
      {"vt100", false, false, false},         {"vt100", true, false, true},    {"rxvt-unicode", false, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cursor_shape_supported(c.term, c.capability, c.tmux), c.supported)
        << c.term << " capability " << c.capability << " tmux " << c.tmux;
  }
}

// A TerminalScreen writing into a pipe, so the test sees every byte.
class PipedScreen {
 public:
  explicit PipedScreen(const char* term, int columns = kColumns, int rows = kRows) {
    use_utf8_locale();
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    // Without this, sent() would hang on an empty pipe, since the write end stays open in this
    // same process.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    // The test thread both writes and reads, so a redraw larger than the pipe would block with
    // nobody to drain it. This asks for 1 MiB of room.
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    read_fd_ = fds[0];
    output_ = fdopen(fds[1], "w");
    input_ = std::fopen("/dev/null", "r");
    // The size comes from the environment when the output is no terminal.
    // TMUX would change the answer about cursor shapes.
    const char* tmux = std::getenv("TMUX");
    // Copied, because the pointer from getenv() may no longer be valid after unsetenv().
    const std::optional<std::string> saved_tmux = tmux ? std::optional<std::string>(tmux) : std::nullopt;
    unsetenv("TMUX");
    setenv("COLUMNS", std::to_string(columns).c_str(), 1);
    setenv("LINES", std::to_string(rows).c_str(), 1);
    screen_ = std::make_unique<TerminalScreen>(output_, input_, term);
    unsetenv("COLUMNS");
    unsetenv("LINES");
    if (saved_tmux) setenv("TMUX", saved_tmux->c_str(), 1);
    // Throws away what the constructor sent, so a test's first sent() starts with its own output.
    sent();
  }
  // The screen goes first because it was given both streams. The read end closes last: fclose()
  // may still flush bytes, and writing to a pipe without a reader raises SIGPIPE.
  ~PipedScreen() {
    screen_.reset();
    std::fclose(output_);
    std::fclose(input_);
    close(read_fd_);
  }
  TerminalScreen& operator*() { return *screen_; }
  TerminalScreen* operator->() { return screen_.get(); }

  // What was written since the last call.
  std::string sent() {
    // Bytes still in the stdio buffer are not in the pipe yet, and a test would take them for
    // missing.
    std::fflush(output_);
    std::string bytes;
    char buffer[4096];
    // An empty pipe makes read() return -1, which ends the loop as the normal case, not as an
    // error.
    ssize_t n;
    while ((n = read(read_fd_, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
  }

 private:
  int read_fd_ = -1;
  std::FILE* output_ = nullptr;
  std::FILE* input_ = nullptr;
  std::unique_ptr<TerminalScreen> screen_;
};

// The text a terminal shows from these bytes, leaving out escape sequences
// and the controls that move the cursor; any other control byte is kept.
std::string without_sequences(std::string_view bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = bytes[i];
    if (c == 0x1B && i + 1 < bytes.size()) {
      const char kind = bytes[++i];
      // Skips parameters up to the final byte, which lies in 0x40 to 0x7E. For "\033[31mX" the
      // index ends on 'm' and the loop then moves on to 'X'.
      if (kind == '[') {
        while (i + 1 < bytes.size() && !(bytes[i + 1] >= 0x40 && bytes[i + 1] <= 0x7E)) ++i;
        ++i;
      } else if (kind == '(' || kind == ')') {
        // A character set selection such as "\033(B" has one more byte after the bracket.
        ++i;
      }
      continue;
    }
    if (c == '\r' || c == '\n' || c == '\b') continue;
    text += static_cast<char>(c);
  }
  return text;
}

Video form_video() {
  Video video;
  video.set_colors(15, 1);
  video.clear();
  video.locate(1, 1);
  video.write("\xC9" + std::string(78, '\xCD') + "\xBB");
  video.locate(3, 5);
  video.write("ITEM NUMBER:");
  return video;
}

TEST(TerminalScreenOutput, DrawsOnlyWhatChanged) {
  PipedScreen screen("xterm-256color");
  Video video = form_video();
  screen->render(video);
  const std::string first = screen.sent();
  EXPECT_NE(first.find("ITEM NUMBER:"), std::string::npos);
  EXPECT_NE(first.find("╔══"), std::string::npos);

  screen->render(video);
  EXPECT_EQ(screen.sent(), "") << "nothing changed, nothing sent";

  // The cursor is put just after the new character, as typing would leave it.
  video.put(3, 17, 'X', attribute(15, 1));
  video.locate(3, 18);
  screen->render(video);
  const std::string typed = screen.sent();
  // Room for a cursor move and colours around one character, but not for redrawing the form.
  EXPECT_LT(typed.size(), 40u);
  EXPECT_EQ(without_sequences(typed), "X");

  video.locate(10, 10);
  screen->render(video);
  const std::string moved = screen.sent();
  EXPECT_FALSE(moved.empty());
  EXPECT_EQ(without_sequences(moved), "");

  // The page itself is unchanged, so text can only appear if resize() made the screen forget what
  // it had drawn.
  screen->resize();
  screen->render(video);
  EXPECT_NE(screen.sent().find("ITEM NUMBER:X"), std::string::npos) << "after a resize everything is drawn again";
}

TEST(TerminalScreenOutput, EveryByteReachesTheTerminalAsItsGlyph) {
  PipedScreen screen("xterm-256color");
  Video video;
  // Lays the bytes out 64 to a row: byte 200 goes to row 4, column 9.
  for (int byte = 0; byte < 256; ++byte) video.put(1 + byte / 64, 1 + byte % 64, static_cast<std::uint8_t>(byte), 0x07);
  screen->render(video);
  const std::string text = without_sequences(screen.sent());
  for (unsigned char c : text)
    EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "control byte " << int(c) << " reached the terminal";
  // Bytes 0 and 255 are left out like the space, as they show as blanks and have no glyph to look
  // for.
  for (int byte = 1; byte < 255; ++byte) {
    if (byte == 0x20) continue;
    EXPECT_NE(text.find(cp437_glyph(static_cast<std::uint8_t>(byte))), std::string::npos) << byte;
  }
}

// The PC numbers red 4 and blue 1, ANSI the other way round, so attribute(4, 1) must give 31 and
// 44. Yellow is 14, bright 6, and becomes 93 with sixteen colours, or bold and 33 with eight.
TEST(TerminalScreenOutput, ColoursReachTheTerminalWithRedAndBlueSwapped) {
  const struct {
    const char* term;
    std::uint8_t attr;
    std::vector<std::string> expected;
  } cases[] = {
      {"xterm-256color", attribute(4, 1), {"\033[31m", "\033[44m"}},       // PC red on PC blue
      {"xterm-256color", attribute(14, 6), {"\033[93m", "\033[43m"}},      // yellow on brown
      {"xterm", attribute(14, 1), {"\033[0;1m", "\033[33m", "\033[44m"}},  // bold for bright
      {"xterm-mono", attribute(0, 7), {"\033[7m"}},
      {"xterm-mono", attribute(15, 0), {"\033[1m"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " attribute " + std::to_string(c.attr));
    PipedScreen screen(c.term);
    Video video;
    video.put(5, 5, 'Q', c.attr);
    screen->render(video);
    const std::string bytes = screen.sent();
    for (const auto& sequence : c.expected) EXPECT_NE(bytes.find(sequence), std::string::npos) << sequence.substr(1);
  }
}

TEST(TerminalScreenOutput, VideoModeFollowsTheTerminal) {
  EXPECT_EQ(PipedScreen("xterm-mono")->depth(), ColorDepth::kMonochrome);
  EXPECT_EQ(PipedScreen("xterm")->depth(), ColorDepth::kEight);
  EXPECT_EQ(PipedScreen("xterm-256color")->depth(), ColorDepth::kSixteen);
}

TEST(TerminalScreenOutput, CursorShowsItsShapeAndHides) {
  PipedScreen screen("xterm-256color");
  Video video;
  video.locate(2, 2);
  screen->render(video);
  EXPECT_NE(screen.sent().find("\033[3 q"), std::string::npos) << "underline for overwrite";
  video.set_cursor_lines(3, 7);
  screen->render(video);
  EXPECT_NE(screen.sent().find("\033[1 q"), std::string::npos) << "block for insert";
  video.show_cursor(false);
  screen->render(video);
  EXPECT_NE(screen.sent().find("\033[?25l"), std::string::npos);
  video.show_cursor(true);
  screen->render(video);
  EXPECT_NE(screen.sent().find("25h"), std::string::npos);
  screen->release();
  EXPECT_NE(screen.sent().find("\033[0 q"), std::string::npos) << "the terminal's own cursor back";

  PipedScreen plain("screen");
  video.set_cursor_lines(6, 7);
  plain->render(video);
  EXPECT_EQ(plain.sent().find(" q"), std::string::npos) << "no shape sequence where it is not understood";
}

// Both dimensions count, and 80 x 25 is the exact minimum: one row fewer is refused.
TEST(TerminalScreenOutput, TooSmallTerminalShowsTheNotice) {
  PipedScreen small("xterm-256color", 60, 20);
  EXPECT_FALSE(small->large_enough());
  small->show_too_small_notice();
  EXPECT_NE(without_sequences(small.sent()).find(kTooSmallNotice), std::string::npos);
  EXPECT_TRUE(PipedScreen("xterm-256color", 80, 25)->large_enough());
  EXPECT_TRUE(PipedScreen("xterm-256color", 132, 43)->large_enough());
  EXPECT_FALSE(PipedScreen("xterm-256color", 80, 24)->large_enough());
}

TEST(TerminalScreenOutput, ReleaseLeavesTheAlternateScreenAndResetCoversIt) {
  PipedScreen screen("xterm-256color");
  const std::string reset = screen->reset_sequence();
  // CAN comes first to cancel an escape sequence that was cut off halfway; otherwise the terminal
  // could take the reset as part of it.
  EXPECT_EQ(reset.front(), '\030');
  EXPECT_NE(reset.find("\033[?1049l"), std::string::npos);
  EXPECT_NE(reset.find("\033[?25h"), std::string::npos);
  EXPECT_NE(reset.find("\033[0 q"), std::string::npos);
  screen->render(form_video());
  // Discards the drawing, so the next check sees only what release() sends.
  screen.sent();
  screen->release();
  EXPECT_NE(screen.sent().find("\033[?1049l"), std::string::npos);
  EXPECT_TRUE(screen->released());
  screen->render(form_video());
  EXPECT_EQ(screen.sent(), "") << "a released screen draws nothing";
}

}  // namespace
}  // namespace inv::platform
