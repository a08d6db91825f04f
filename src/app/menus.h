// The main menu, and below it the purchases and inventory menus.
#pragma once

#include "data/session.h"

namespace inv::app {

// Runs the main menu until choice 7 is made.
void main_menu(data::Session& session);

}  // namespace inv::app
