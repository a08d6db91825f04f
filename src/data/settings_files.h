// Reading and writing the two settings files, and the two screens that
// change their values (the tax-rate screen INVPTAX and the price-factor
// screen INVPCNT).
//
// Several stations share the files, so the file is the truth: every use of
// a value reads its file again, and every change is made under the file's
// lock (MQINVTAS.LCK, MQINVPCT.LCK, taken by every writer) onto the file as
// it is at that moment, changing only the values being changed. A file is
// replaced whole, atomically: a reader finds the old line or the new one.
// Where the data files are kept on a database, the text of each settings
// file is kept there too, and changed under the data files' write lock.
//
// A settings line is the file's first line that is not empty. A file that is
// missing or holds no line takes the defaults; a file that exists but cannot
// be read is never taken for a missing one (its values would be lost by the
// next write): reading it throws Failure and the file stays as it is.
#pragma once

#include <string>

#include "data/session.h"

namespace inv::data {

// Start-up: reads MQINVTAS.DAT; when it is missing or holds no line the flags
// are "N", the rate is 0 and the tax-rate screen is shown at once.
void read_tax_settings(Session& session);
// Start-up: reads MQINVPCT.DAT; when it is missing or holds no line the
// factors are 1.1 and 0.9 and the file is written at once.
void read_price_factors(Session& session);

// Read the file now into session.settings; false when it is missing or holds
// no line (the values are then the defaults).
bool load_tax_settings(Session& session);
bool load_price_factors(Session& session);

// The tax-rate screen: confirmed, a value above 1 is a percentage and is
// divided by 100, and MQINVTAS.DAT is written; left with Esc, F4, F8 or F10,
// the rate before the screen stays and nothing is written.
void tax_rate_screen(Session& session);
// The price-factor screen (inventory-menu choice 3): confirmed, each factor
// the operator changed is written.
void price_factor_screen(Session& session);

// Set a report flag to 'Y' or 'N'; the settings file is written only when
// the flag changes.
void set_purchases_report_printed(Session& session, char flag);
void set_sales_report_printed(Session& session, char flag);

// The line each file holds for the settings, line end included.
std::string tax_settings_line(const Settings& settings);
std::string price_factor_line(const Settings& settings);

}  // namespace inv::data
