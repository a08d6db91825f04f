// The period processing menu: the period reports and the two resets.
#pragma once

#include "data/session.h"

namespace inv::period {

void period_menu(data::Session& session);

}  // namespace inv::period
