// Everything a feature works with, owned once by the program object: the
// machine, the prompt and form services, the data files, the settings, the
// plain values the forms edit and the report dates.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "data/data_files.h"
#include "data/settings.h"
#include "data/station_waits.h"
#include "forms/engine.h"
#include "platform/machine.h"
#include "ui/ui.h"

namespace inv::data {

// Bound items of the forms that are not record fields or settings.
struct FormValues {
  std::int16_t menu_choice = 0;            // main, purchases and sales menus
  std::int16_t inventory_menu_choice = 0;  // inventory menu
  std::string item_number_typed = " ";     // INVITEM
  double quantity_to_add = 0;              // INVONRD
};

struct Session {
  platform::Machine& machine;
  ui::Ui& ui;
  forms::FormEngine& forms;
  DataFiles& files;
  Settings& settings;
  FormValues& values;
  std::string start_date;   // the system date at start-up, MM-DD-YYYY
  std::string report_date;  // the last answer to the report-date prompt
  // How long a lock held by another station is waited for before the work
  // that waits gives up.
  std::chrono::milliseconds lock_wait_limit = kLockWaitLimit;

  platform::Video& video() { return machine.video(); }
};

}  // namespace inv::data
