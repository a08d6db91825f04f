#include "platform/terminal_screen.h"

#include <langinfo.h>
#include <ncursesw/curses.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/cp437.h"

namespace inv::platform {
namespace {

// DECSCUSR: blinking block and blinking underline, like the PC's cursor, and
// the terminal's own default.
constexpr std::string_view kBlockCursor = "\033[1 q";
constexpr std::string_view kUnderlineCursor = "\033[3 q";
constexpr std::string_view kDefaultCursor = "\033[0 q";

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  for (auto prefix : prefixes) {
    if (text.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

void use_utf8_locale() {
  const auto utf8 = [] { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; };
  if (std::setlocale(LC_CTYPE, "") != nullptr && utf8()) return;
  std::setlocale(LC_CTYPE, "C.UTF-8");
}

bool cursor_shape_supported(std::string_view term, bool has_shape_capability, bool inside_tmux) {
  if (has_shape_capability) return true;
  if (inside_tmux && term.starts_with("screen")) return true;
  return starts_with_any(term, {"xterm", "tmux", "rxvt-unicode", "alacritty", "foot", "kitty", "wezterm", "vte",
                                "gnome", "konsole", "st-"});
}

bool is_insert_cursor(int start_line, int end_line) { return end_line - start_line >= 3; }

std::string readable_text(const Video& video) {
  std::array<std::string, kRows> rows;
  int first = 0;
  int last = -1;
  for (int row = 1; row <= kRows; ++row) {
    int width = kColumns;
    while (width > 0 && cp437_glyph(video.char_at(row, width)) == " ") --width;
    for (int column = 1; column <= width; ++column) rows[row - 1] += cp437_glyph(video.char_at(row, column));
    if (width > 0) {
      if (last < 0) first = row - 1;
      last = row - 1;
    }
  }
  std::string text;
  for (int row = first; row <= last; ++row) text += rows[row] + '\n';
  return text;
}

TerminalScreen::TerminalScreen(std::FILE* output, std::FILE* input, const char* term) : output_(output) {
  screen_ = newterm(term, output, input);
  if (screen_ == nullptr) throw std::runtime_error("this terminal type is not known: set TERM to the terminal's name");
  set_term(screen_);
  raw();
  noecho();
  nonl();
  // Kept for ncurses to return to after a stop and continue.
  def_prog_mode();
  if (has_colors()) {
    start_color();
    // Every cell has a pair of its own, so pair 0 can be the terminal's
    // default: resetting to it after each update is then shorter.
    use_default_colors();
    depth_ = color_depth(true, COLORS, COLOR_PAIRS);
    for (const auto& pair : color_pairs(depth_)) {
      init_pair(static_cast<short>(pair.number), static_cast<short>(pair.foreground),
                static_cast<short>(pair.background));
    }
  }
  const char* name = term != nullptr ? term : termname();
  shapes_ = cursor_shape_supported(name != nullptr ? name : "", !string_capability("Ss").empty(), std::getenv("TMUX"));
  for (int byte = 0; byte < 256; ++byte) {
    glyphs_[byte] = static_cast<wchar_t>(cp437_code_point(static_cast<std::uint8_t>(byte)));
  }
}

TerminalScreen::~TerminalScreen() {
  release();
  delscreen(screen_);
}

bool TerminalScreen::large_enough() const { return LINES >= kRows && COLS >= kColumns; }

void TerminalScreen::draw_cell(int row, int column, std::uint8_t ch, std::uint8_t attr) {
  const CellStyle style = cell_style(attr, depth_);
  const wchar_t text[2] = {style.hidden ? L' ' : glyphs_[ch], L'\0'};
  attr_t attributes = A_NORMAL;
  if (style.bold) attributes |= A_BOLD;
  if (style.reverse) attributes |= A_REVERSE;
  cchar_t cell;
  setcchar(&cell, text, attributes, static_cast<short>(style.pair), nullptr);
  // The bottom right cell reports an error, as the cursor cannot move past
  // it; the cell is drawn all the same.
  mvwadd_wch(stdscr, row, column, &cell);
}

void TerminalScreen::render(const Video& video) {
  if (released_) return;
  const auto memory = video.memory();
  bool changed = false;
  // The program polls the keyboard in busy loops, each poll a render: most
  // find nothing changed.
  const bool same = shown_valid_ && std::equal(memory.begin(), memory.end(), shown_.begin());
  for (std::size_t i = 0; !same && i < kVideoBytes; i += 2) {
    if (shown_valid_ && shown_[i] == memory[i] && shown_[i + 1] == memory[i + 1]) continue;
    const int cell = static_cast<int>(i / 2);
    draw_cell(cell / kColumns, cell % kColumns, memory[i], memory[i + 1]);
    shown_[i] = memory[i];
    shown_[i + 1] = memory[i + 1];
    changed = true;
  }
  shown_valid_ = true;
  Cursor cursor = Cursor::kHidden;
  if (video.cursor_visible()) {
    cursor =
        is_insert_cursor(video.cursor_start_line(), video.cursor_end_line()) ? Cursor::kInsert : Cursor::kOverwrite;
  }
  // A cursor that was hidden may have been left anywhere.
  const bool moved = cursor != Cursor::kHidden &&
                     (video.cursor_row() - 1 != cursor_row_ || video.cursor_column() - 1 != cursor_column_ ||
                      cursor_ == Cursor::kHidden || cursor_ == Cursor::kUnknown);
  // Hidden before drawing, shown after it, so it is never seen wandering.
  if (cursor == Cursor::kHidden) set_cursor(cursor);
  if (changed || moved) {
    // A hidden cursor is left wherever drawing took it: moving it costs bytes.
    leaveok(stdscr, cursor == Cursor::kHidden);
    if (cursor != Cursor::kHidden) {
      cursor_row_ = video.cursor_row() - 1;
      cursor_column_ = video.cursor_column() - 1;
      wmove(stdscr, cursor_row_, cursor_column_);
    }
    wnoutrefresh(stdscr);
    doupdate();
  }
  set_cursor(cursor);
}

void TerminalScreen::set_cursor(Cursor cursor) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  switch (cursor) {
    case Cursor::kHidden: curs_set(0); break;
    case Cursor::kOverwrite:
      curs_set(1);
      if (shapes_) write_raw(kUnderlineCursor);
      break;
    case Cursor::kInsert:
      // Terminals without a "very visible" cursor keep the normal one.
      if (curs_set(2) == ERR) curs_set(1);
      if (shapes_) write_raw(kBlockCursor);
      break;
    case Cursor::kUnknown: break;
  }
}

void TerminalScreen::write_raw(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), output_);
  std::fflush(output_);
}

void TerminalScreen::resize() {
  if (released_) return;
  winsize size{};
  if (ioctl(fileno(output_), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resize_term(size.ws_row, size.ws_col);
  }
  clearok(curscr, TRUE);
  shown_valid_ = false;
  cursor_row_ = -1;
  cursor_ = Cursor::kUnknown;
}

void TerminalScreen::show_too_small_notice() {
  if (released_) return;
  werase(stdscr);
  const std::string notice(kTooSmallNotice.substr(0, static_cast<std::size_t>(std::max(COLS, 0))));
  mvwaddstr(stdscr, 0, 0, notice.c_str());
  leaveok(stdscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
  set_cursor(Cursor::kHidden);
  shown_valid_ = false;
}

void TerminalScreen::bell() {
  if (!released_) beep();
}

void TerminalScreen::release() {
  if (released_) return;
  released_ = true;
  if (shapes_ && cursor_ != Cursor::kUnknown) write_raw(kDefaultCursor);
  endwin();
  std::fflush(output_);
}

// Padding ("$<5>") is for ncurses to apply; a signal handler writes these
// strings as they are.
std::string TerminalScreen::string_capability(const char* name) const {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  std::string text(value);
  for (auto start = text.find("$<"); start != std::string::npos; start = text.find("$<", start)) {
    const auto end = text.find('>', start);
    if (end == std::string::npos) break;
    text.erase(start, end + 1 - start);
  }
  return text;
}

std::string TerminalScreen::reset_sequence() const {
  // CAN first: it ends any sequence the program was halfway through sending.
  std::string reset = "\030";
  reset += string_capability("sgr0");
  if (shapes_) reset += kDefaultCursor;
  reset += string_capability("cnorm");
  reset += string_capability("rmcup");
  reset += "\r";
  return reset;
}

}  // namespace inv::platform
