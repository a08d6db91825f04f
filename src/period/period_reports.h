// The five dated reports of the period processing menu: period sales,
// period purchases, period usage, stock at last cost, and sales to date.
// Each asks for the item range and the report date, prints, and returns.
#pragma once

#include "data/session.h"

namespace inv::period {

void period_sales_report(data::Session& session);
void period_purchases_report(data::Session& session);
void period_usage_report(data::Session& session);
void last_cost_report(data::Session& session);
void total_sales_report(data::Session& session);

}  // namespace inv::period
