// Placeholder until the period processing menu is built: it beeps and
// returns to the main menu.
#include "period/period_menu.h"

namespace inv::period {

void period_menu(data::Session& session) { session.machine.beep(); }

}  // namespace inv::period
