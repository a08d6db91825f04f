// The floor of the start-up benchmark: a program that only starts ncurses,
// draws its empty screen and stops it again.
#include <curses.h>

#include <clocale>

int main() {
  std::setlocale(LC_ALL, "");
  initscr();
  refresh();
  endwin();
  return 0;
}
