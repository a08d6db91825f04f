// The period processing menu is not built yet: it beeps and returns.
#include "period/period_menu.h"

namespace inv::period {

void period_menu(data::Session& session) { session.machine.beep(); }

}  // namespace inv::period
