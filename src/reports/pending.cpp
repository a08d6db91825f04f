// Placeholders until the inventory reports are built: each beeps and returns
// to the inventory menu.
#include "reports/inventory_reports.h"

namespace inv::reports {

void inventory_report(data::Session& session) { session.machine.beep(); }
void minimum_report(data::Session& session) { session.machine.beep(); }
void inventory_listing(data::Session& session) { session.machine.beep(); }
void on_hand_report(data::Session& session) { session.machine.beep(); }

}  // namespace inv::reports
