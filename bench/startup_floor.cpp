// The floor of the start-up benchmark: what a program must do to stand at
// the main menu over these files, done the plainest way. It opens the four
// data files as one set (one SQLite connection with the other three
// attached, the journal mode and sync level that writes to them need set on
// each, each one's definition read to know it is a data file), reads the
// two settings files, starts ncurses with the colour pairs of the PC
// colours and draws the main menu's screen image, cell by cell in its
// glyphs and colours; then it waits for Enter and ends.
#include <curses.h>
#include <sqlite3.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/colors.h"
#include "platform/cp437.h"
#include "platform/video.h"

namespace {

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "startup floor: %s\n", what);
  std::exit(1);
}

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void exec(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db));
}

sqlite3* open_data_files() {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2("MQINVMAS.DAT", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) die("MQINVMAS.DAT");
  const char* const names[] = {"MQINVSAL.DAT", "MQINVPUR.DAT", "MQINVSPL.DAT"};
  std::string schemas[] = {"main", "f2", "f3", "f4"};
  for (int i = 0; i < 3; ++i) exec(db, "ATTACH DATABASE '" + std::string(names[i]) + "' AS " + schemas[i + 1]);
  for (const std::string& schema : schemas) {
    exec(db, "PRAGMA " + schema + ".journal_mode=TRUNCATE");
    exec(db, "PRAGMA " + schema + ".synchronous=FULL");
    sqlite3_stmt* definition = nullptr;
    if (sqlite3_prepare_v2(db, ("SELECT record_length FROM " + schema + ".definition").c_str(), -1, &definition,
                           nullptr) != SQLITE_OK ||
        sqlite3_step(definition) != SQLITE_ROW) {
      die("not a data file");
    }
    sqlite3_finalize(definition);
  }
  return db;
}

void draw(const std::string& image, inv::platform::ColorDepth depth) {
  // The cells follow a header of 7 bytes.
  for (int cell = 0; cell < inv::platform::kRows * inv::platform::kColumns; ++cell) {
    const auto ch = static_cast<std::uint8_t>(image[7 + 2 * cell]);
    const auto attr = static_cast<std::uint8_t>(image[8 + 2 * cell]);
    const inv::platform::CellStyle style = inv::platform::cell_style(attr, depth);
    attr_set(style.bold ? A_BOLD : A_NORMAL, static_cast<short>(style.pair), nullptr);
    mvaddstr(cell / inv::platform::kColumns, cell % inv::platform::kColumns,
             std::string(inv::platform::cp437_glyph(ch)).c_str());
  }
  curs_set(0);
  refresh();
}

}  // namespace

int main() {
  std::setlocale(LC_CTYPE, "");
  sqlite3* db = open_data_files();
  const std::string settings = read_file("MQINVTAS.DAT") + read_file("MQINVPCT.DAT");
  const std::string image = read_file("INVMAIN.SCR");
  if (image.size() < 7 + 4000 || settings.empty()) die("short files");
  initscr();
  raw();
  noecho();
  start_color();
  use_default_colors();
  const auto depth = inv::platform::color_depth(has_colors(), COLORS, COLOR_PAIRS);
  for (const auto& pair : inv::platform::color_pairs(depth)) {
    init_pair(static_cast<short>(pair.number), static_cast<short>(pair.foreground),
              static_cast<short>(pair.background));
  }
  draw(image, depth);
  for (int key = 0; key != '\r' && key != '\n';) key = getch();
  endwin();
  sqlite3_close(db);
  return 0;
}
