#include "data/settings_files.h"

#include <string>
#include <string_view>

#include "data/report_template.h"
#include "forms/engine.h"
#include "platform/keys.h"

namespace inv::data {
namespace {

constexpr std::string_view kTaxSettingsLayout = "##.#### \\\\ \\\\";
constexpr std::string_view kPriceFactorLayout = "##.#### ##.####";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kNumberWidth = 7;
constexpr std::size_t kPurchasesFlagColumn = 9;
constexpr std::size_t kSalesFlagColumn = 12;
constexpr double kDefaultPrice2Factor = 1.1;
constexpr double kDefaultPrice3Factor = 0.9;

// The first line of a settings file; empty when the file cannot be read.
std::string first_line(Session& session, const char* name) {
  platform::FileRead file = session.machine.files().read(name);
  if (file.failure != 0) return {};
  return file.bytes.substr(0, file.bytes.find_first_of("\r\n"));
}

// A flag column that does not hold "Y" (a short line, a damaged file) reads
// as "N", so that the report is asked for again rather than taken as printed.
char flag_at(std::string_view line, std::size_t column) {
  return line.size() >= column && line[column - 1] == 'Y' ? 'Y' : 'N';
}

bool left_without_saving(const platform::Key& key) {
  namespace keys = platform::keys;
  return key == keys::kEsc || key == keys::kF4 || key == keys::kF8 || key == keys::kF10;
}

void set_flag(Session& session, char& flag, char value) {
  if (flag == value) return;
  flag = value;
  write_tax_settings(session);
}

}  // namespace

void read_tax_settings(Session& session) {
  Settings& settings = session.settings;
  const std::string line = first_line(session, kTaxSettingsFile);
  if (line.empty()) {
    settings.purchases_report_printed = 'N';
    settings.sales_report_printed = 'N';
    tax_rate_screen(session);
    return;
  }
  settings.tax_rate = forms::numeric_value(std::string_view(line).substr(0, kNumberWidth));
  settings.purchases_report_printed = flag_at(line, kPurchasesFlagColumn);
  settings.sales_report_printed = flag_at(line, kSalesFlagColumn);
}

void read_price_factors(Session& session) {
  Settings& settings = session.settings;
  const std::string line = first_line(session, kPriceFactorFile);
  if (line.empty()) {
    settings.price_2_factor = kDefaultPrice2Factor;
    settings.price_3_factor = kDefaultPrice3Factor;
    write_price_factors(session);
    return;
  }
  const std::string_view text = line;
  settings.price_2_factor = forms::numeric_value(text.substr(0, kNumberWidth));
  settings.price_3_factor =
      forms::numeric_value(text.substr(text.size() > kNumberWidth ? text.size() - kNumberWidth : 0));
}

void write_tax_settings(Session& session) {
  const Settings& settings = session.settings;
  std::string contents = Template(kTaxSettingsLayout)
                             .format({settings.tax_rate, std::string_view(&settings.purchases_report_printed, 1),
                                      std::string_view(&settings.sales_report_printed, 1)});
  contents += kLineEnd;
  session.machine.files().replace(kTaxSettingsFile, contents);
}

void write_price_factors(Session& session) {
  const Settings& settings = session.settings;
  std::string contents = Template(kPriceFactorLayout).format({settings.price_2_factor, settings.price_3_factor});
  contents += kLineEnd;
  session.machine.files().replace(kPriceFactorFile, contents);
}

void tax_rate_screen(Session& session) {
  double& rate = session.settings.tax_rate;
  const double before = rate;
  if (left_without_saving(session.forms.run_form(forms::kInvptax))) {
    rate = before;
    return;
  }
  // A rate typed above 1 is a percentage.
  if (rate > 1) rate /= 100;
  write_tax_settings(session);
}

void price_factor_screen(Session& session) {
  Settings& settings = session.settings;
  const double price_2_before = settings.price_2_factor;
  const double price_3_before = settings.price_3_factor;
  if (left_without_saving(session.forms.run_form(forms::kInvpcnt))) {
    settings.price_2_factor = price_2_before;
    settings.price_3_factor = price_3_before;
    return;
  }
  write_price_factors(session);
}

void set_purchases_report_printed(Session& session, char flag) {
  set_flag(session, session.settings.purchases_report_printed, flag);
}

void set_sales_report_printed(Session& session, char flag) {
  set_flag(session, session.settings.sales_report_printed, flag);
}

}  // namespace inv::data
