#include "period/period_menu.h"

#include "period/period_reports.h"
#include "period/resets.h"

namespace inv::period {
namespace {

using namespace platform::colors;

void draw_menu(data::Session& session) {
  auto& video = session.video();
  auto& ui = session.ui;
  video.clear(7, 0);
  video.set_colors(kCyan, 0);
  ui.draw_box(4, 26, 27, 3);
  ui.draw_box(6, 26, 27, 15);
  video.set_colors(kBrown, 0);
  ui.print_at(5, 28, "PERIOD PROCESSING MENU");
  video.set_colors(kCyan, 0);
  ui.print_at(8, 29, "1.  Sales Report");
  ui.print_at(9, 29, "2.  Purchases Report");
  ui.print_at(10, 29, "3.  Usage Report");
  ui.print_at(11, 29, "4.  Last Cost Report");
  ui.print_at(12, 29, "5.  Total Sales Report");
  ui.print_at(14, 29, "6.  Reset Period");
  ui.print_at(16, 29, "7.  Reset History");
  ui.print_at(18, 29, "8.  Main Menu");
  video.set_colors(kGreen, 0);
  ui.print_at(21, 33, "Choice:");
}

// Asks until a choice of the menu is typed; a refused answer beeps and asks
// again on the menu as it stands.
int ask_choice(data::Session& session) {
  for (;;) {
    const std::string answer = session.ui.prompt(21, 42, 1, 'N').text;
    // Nothing typed, a point or a minus sign count as 0.
    const int choice = answer.size() == 1 && answer[0] >= '0' && answer[0] <= '9' ? answer[0] - '0' : 0;
    if (choice >= 1 && choice <= 8) return choice;
    session.machine.beep();
  }
}

}  // namespace

void period_menu(data::Session& session) {
  for (;;) {
    draw_menu(session);
    switch (ask_choice(session)) {
      case 1: period_sales_report(session); break;
      case 2: period_purchases_report(session); break;
      case 3: period_usage_report(session); break;
      case 4: last_cost_report(session); break;
      case 5: total_sales_report(session); break;
      case 6: period_reset(session); break;
      case 7: history_reset(session); break;
      default: return;
    }
  }
}

}  // namespace inv::period
