// The five values that outlive a run without being records: the purchase
// tax rate and the two report flags (MQINVTAS.DAT), and the two price
// factors of the on-hand report (MQINVPCT.DAT).
#pragma once

namespace inv::data {

inline constexpr const char* kTaxSettingsFile = "MQINVTAS.DAT";
inline constexpr const char* kPriceFactorFile = "MQINVPCT.DAT";
// The locks every writer of each file holds while it changes it.
inline constexpr const char* kTaxSettingsLock = "MQINVTAS.LCK";
inline constexpr const char* kPriceFactorLock = "MQINVPCT.LCK";

struct Settings {
  double tax_rate = 0;  // a fraction: 0.065 is 6.5 %
  char purchases_report_printed = 'N';
  char sales_report_printed = 'N';
  double price_2_factor = 1.1;
  double price_3_factor = 0.9;
};

}  // namespace inv::data
