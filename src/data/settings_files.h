// Reading and writing the two settings files, and the two screens that
// change their values (the tax-rate screen INVPTAX and the price-factor
// screen INVPCNT).
#pragma once

#include "data/session.h"

namespace inv::data {

// Start-up: reads MQINVTAS.DAT; when it is missing or empty the flags are
// "N", the rate stays 0 and the tax-rate screen is shown at once.
void read_tax_settings(Session& session);
// Start-up: reads MQINVPCT.DAT; when missing or empty the factors are 1.1 and
// 0.9 and the file is written at once.
void read_price_factors(Session& session);

// Write the whole file from the values in memory (atomically: the file on
// disk is always either the old one or the new one). Throw Failure.
void write_tax_settings(Session& session);
void write_price_factors(Session& session);

// The tax-rate screen: confirmed, a value above 1 is a percentage and is
// divided by 100, and MQINVTAS.DAT is written; left with Esc, F4, F8 or F10,
// the rate before the screen stays and nothing is written.
void tax_rate_screen(Session& session);
// The price-factor screen (inventory-menu choice 3).
void price_factor_screen(Session& session);

// Set a report flag to 'Y' or 'N'; the settings file is written only when
// the flag changes.
void set_purchases_report_printed(Session& session, char flag);
void set_sales_report_printed(Session& session, char flag);

}  // namespace inv::data
