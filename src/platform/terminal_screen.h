// The terminal's screen through ncursesw: shows video memory, sending only
// the cells that changed since the last time it drew, places, shows and
// shapes the cursor, and rings the bell. It works on any pair of streams: the
// terminal backend gives it the process's terminal, the benchmark a pipe.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/colors.h"
#include "platform/video.h"

struct screen;  // ncurses

namespace inv::platform {

inline constexpr std::string_view kTooSmallNotice = "Please make the terminal at least 80 x 25";

// Sets the character type locale from the environment, or to C.UTF-8 when
// that one is not UTF-8: every glyph is sent as UTF-8. Only LC_CTYPE
// changes, so numbers keep their decimal point.
void use_utf8_locale();

// Whether the terminal takes the DECSCUSR cursor-shape sequence: its terminfo
// entry says so, or it is one of the families known to (tmux too when it
// runs under the name screen).
bool cursor_shape_supported(std::string_view term, bool has_shape_capability, bool inside_tmux);

// Whether the cursor's scan lines make the tall insert cursor rather than the
// thin overwrite one (3-7 or 7-12 against 6-7 or 11-12).
bool is_insert_cursor(int start_line, int end_line);

// The text of a last screen as it is left on the terminal: the rows from
// the first that holds text to the last, in UTF-8, each without trailing
// blanks and ended by a line feed. Empty for a blank screen.
std::string readable_text(const Video& video);

class TerminalScreen {
 public:
  // Takes over the terminal that `output` writes to and `input` reads
  // from; `term` names its terminfo entry (null: $TERM). Throws
  // std::runtime_error when the terminal type is unknown.
  TerminalScreen(std::FILE* output, std::FILE* input, const char* term = nullptr);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  ColorDepth depth() const { return depth_; }
  bool large_enough() const;

  // Draws video memory: the cells that differ from the last drawing, then
  // the cursor. Nothing is sent when nothing changed.
  void render(const Video& video);
  // Takes the terminal's size anew; the next render draws every cell.
  void resize();
  // Replaces the screen by a notice that it is too small.
  void show_too_small_notice();
  void bell();
  // Gives the terminal back: attributes, cursor, main screen, terminal modes.
  void release();
  bool released() const { return released_; }

  // A string capability of the terminal's terminfo entry without its
  // padding; empty when the entry has none.
  std::string string_capability(const char* name) const;

  // The bytes that give the terminal back, for a signal handler to write.
  std::string reset_sequence() const;

 private:
  enum class Cursor { kUnknown, kHidden, kOverwrite, kInsert };
  void draw_cell(int row, int column, std::uint8_t ch, std::uint8_t attr);
  void set_cursor(Cursor cursor);
  void write_raw(std::string_view bytes);

  std::FILE* output_;
  ::screen* screen_ = nullptr;
  ColorDepth depth_ = ColorDepth::kMonochrome;
  bool shapes_ = false;
  bool released_ = false;
  std::array<wchar_t, 256> glyphs_{};
  std::array<std::uint8_t, kVideoBytes> shown_{};
  bool shown_valid_ = false;
  int cursor_row_ = -1;
  int cursor_column_ = -1;
  Cursor cursor_ = Cursor::kUnknown;
};

}  // namespace inv::platform
