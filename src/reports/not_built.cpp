// Reports that are not built yet beep and return to the menu they came from.
#include "reports/inventory_reports.h"

namespace inv::reports {

void inventory_report(data::Session& session) { session.machine.beep(); }
void minimum_report(data::Session& session) { session.machine.beep(); }
void inventory_listing(data::Session& session) { session.machine.beep(); }
void on_hand_report(data::Session& session) { session.machine.beep(); }

}  // namespace inv::reports
