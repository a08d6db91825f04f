#include "data/settings_files.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "data/report_template.h"
#include "data/station_waits.h"
#include "forms/engine.h"
#include "platform/failure.h"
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

// One settings file: its name, its lock file, how it is read into the
// settings and the line the settings give it.
struct SettingsFile {
  const char* name;
  const char* lock;
  bool (*load)(Session&);
  std::string (*line)(const Settings&);
};

const SettingsFile kTaxFile{kTaxSettingsFile, kTaxSettingsLock, load_tax_settings, tax_settings_line};
const SettingsFile kFactorFile{kPriceFactorFile, kPriceFactorLock, load_price_factors, price_factor_line};

// The text of a settings file: in the working directory, or on a database
// with the data files. Nothing when there is none.
std::optional<std::string> settings_text(Session& session, const char* name) {
  if (session.files.keeps_settings()) {
    std::optional<std::string> text;
    session.files.check(session.files.read_setting(name, text));
    return text;
  }
  platform::FileRead file = session.machine.files().read(name);
  if (file.failure == platform::kFileNotFound) return std::nullopt;
  if (file.failure != 0) {
    throw platform::Failure(file.failure, file.reason.empty() ? std::string(name) + ": cannot be read" : file.reason);
  }
  return std::move(file.bytes);
}

// The settings line of a file: its first line that is not empty; nothing
// when the file is missing or holds no line.
std::optional<std::string> settings_line(Session& session, const char* name) {
  const std::optional<std::string> text = settings_text(session, name);
  if (!text) return std::nullopt;
  const std::size_t start = text->find_first_not_of("\r\n");
  if (start == std::string::npos) return std::nullopt;
  return text->substr(start, text->find_first_of("\r\n", start) - start);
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

enum class Write { kWhenChanged, kWhenChangedOrMissing, kAlways };

// Under the file's lock: the settings as the file holds them now (the
// defaults when it is missing), `change` made to them, and the file written
// as `write` says. session.settings then holds what the file holds.
void change_file(Session& session, const SettingsFile& file, const std::function<void(Settings&)>& change,
                 Write write) {
  // The line to write, if any.
  const auto changed_line = [&]() -> std::optional<std::string> {
    const bool present = file.load(session);
    const std::string before = file.line(session.settings);
    change(session.settings);
    const std::string after = file.line(session.settings);
    const bool changed = after != before || (write == Write::kWhenChangedOrMissing && !present);
    if (write == Write::kAlways || changed) return after;
    return std::nullopt;
  };
  if (session.files.keeps_settings()) {
    session.files.check(session.files.change_setting(file.name, changed_line));
    return;
  }
  const auto lock = take_lock(session, file.lock, platform::LockMode::kExclusive);
  if (const std::optional<std::string> line = changed_line()) session.machine.files().replace(file.name, *line);
}

}  // namespace

std::string tax_settings_line(const Settings& settings) {
  return Template(kTaxSettingsLayout)
             .format({settings.tax_rate, std::string_view(&settings.purchases_report_printed, 1),
                      std::string_view(&settings.sales_report_printed, 1)}) +
         std::string(kLineEnd);
}

std::string price_factor_line(const Settings& settings) {
  return Template(kPriceFactorLayout).format({settings.price_2_factor, settings.price_3_factor}) +
         std::string(kLineEnd);
}

bool load_tax_settings(Session& session) {
  Settings& settings = session.settings;
  const std::optional<std::string> line = settings_line(session, kTaxSettingsFile);
  if (!line) {
    settings.tax_rate = 0;
    settings.purchases_report_printed = 'N';
    settings.sales_report_printed = 'N';
    return false;
  }
  settings.tax_rate = forms::numeric_value(std::string_view(*line).substr(0, kNumberWidth));
  settings.purchases_report_printed = flag_at(*line, kPurchasesFlagColumn);
  settings.sales_report_printed = flag_at(*line, kSalesFlagColumn);
  return true;
}

bool load_price_factors(Session& session) {
  Settings& settings = session.settings;
  const std::optional<std::string> line = settings_line(session, kPriceFactorFile);
  if (!line) {
    settings.price_2_factor = kDefaultPrice2Factor;
    settings.price_3_factor = kDefaultPrice3Factor;
    return false;
  }
  const std::string_view text = *line;
  settings.price_2_factor = forms::numeric_value(text.substr(0, kNumberWidth));
  settings.price_3_factor =
      forms::numeric_value(text.substr(text.size() > kNumberWidth ? text.size() - kNumberWidth : 0));
  return true;
}

void read_tax_settings(Session& session) {
  if (!load_tax_settings(session)) tax_rate_screen(session);
}

void read_price_factors(Session& session) {
  if (load_price_factors(session)) return;
  // The defaults, unless another station has written the file meanwhile.
  change_file(
      session, kFactorFile, [](Settings&) {}, Write::kWhenChangedOrMissing);
}

void tax_rate_screen(Session& session) {
  load_tax_settings(session);
  double& rate = session.settings.tax_rate;
  const double before = rate;
  if (left_without_saving(session.forms.run_form(forms::kInvptax))) {
    rate = before;
    return;
  }
  // A rate typed above 1 is a percentage.
  const double entered = rate > 1 ? rate / 100 : rate;
  change_file(
      session, kTaxFile, [entered](Settings& settings) { settings.tax_rate = entered; }, Write::kAlways);
}

void price_factor_screen(Session& session) {
  load_price_factors(session);
  Settings& settings = session.settings;
  const Settings shown = settings;
  if (left_without_saving(session.forms.run_form(forms::kInvpcnt))) {
    settings = shown;
    return;
  }
  const Settings entered = settings;
  change_file(
      session, kFactorFile,
      [&](Settings& now) {
        if (entered.price_2_factor != shown.price_2_factor) now.price_2_factor = entered.price_2_factor;
        if (entered.price_3_factor != shown.price_3_factor) now.price_3_factor = entered.price_3_factor;
      },
      Write::kAlways);
}

void set_purchases_report_printed(Session& session, char flag) {
  change_file(
      session, kTaxFile, [flag](Settings& settings) { settings.purchases_report_printed = flag; }, Write::kWhenChanged);
}

void set_sales_report_printed(Session& session, char flag) {
  change_file(
      session, kTaxFile, [flag](Settings& settings) { settings.sales_report_printed = flag; }, Write::kWhenChanged);
}

}  // namespace inv::data
