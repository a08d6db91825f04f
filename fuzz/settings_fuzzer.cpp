// The two settings files on any contents. Whatever they hold, start-up
// reads them without a fault, the flags come out "Y" or "N", and the line a
// change writes reads back to the same values: writing it a second time
// gives the same bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/program.h"
#include "data/settings.h"
#include "data/settings_files.h"
#include "memory_files.h"
#include "platform/keys.h"
#include "platform/scripted.h"
#include "require.h"

namespace {

bool is_flag(char flag) { return flag == 'Y' || flag == 'N'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace inv;
  FuzzedDataProvider input(data, size);
  fuzz::MemoryFiles files;
  files.files[data::kTaxSettingsFile] = input.ConsumeRandomLengthString(64);
  files.files[data::kPriceFactorFile] = input.ConsumeRemainingBytesAsString();
  platform::ScriptedBackend backend;
  app::Program program(backend, files);
  data::Session& session = program.session();
  session.forms.init_form_engine();
  // A tax settings file without a line brings up the tax-rate screen: leave it.
  if (!data::load_tax_settings(session)) backend.press(platform::keys::kEsc);

  data::read_tax_settings(session);
  data::read_price_factors(session);
  FUZZ_REQUIRE(is_flag(session.settings.purchases_report_printed));
  FUZZ_REQUIRE(is_flag(session.settings.sales_report_printed));

  // A flag changed and changed back writes the tax settings line; the
  // price-factor screen confirmed as it stands writes the factors' line.
  const auto write_tax_line = [&] {
    const char flag = session.settings.purchases_report_printed;
    data::set_purchases_report_printed(session, flag == 'Y' ? 'N' : 'Y');
    data::set_purchases_report_printed(session, flag);
  };
  const auto write_factor_line = [&] {
    backend.press(platform::keys::kEnter);
    backend.press(platform::keys::kEnter);
    data::price_factor_screen(session);
  };
  write_tax_line();
  write_factor_line();
  const std::string tax = files.files[data::kTaxSettingsFile];
  const std::string factors = files.files[data::kPriceFactorFile];
  FUZZ_REQUIRE(tax.ends_with("\r\n") && factors.ends_with("\r\n"));
  // A value too wide for its columns is written after a "%" and cannot be
  // read back; every other one must survive the round trip.
  if (tax.find('%') == std::string::npos) {
    FUZZ_REQUIRE(tax.size() == 15);
    write_tax_line();
    FUZZ_REQUIRE(files.files[data::kTaxSettingsFile] == tax);
  }
  if (factors.find('%') == std::string::npos) {
    FUZZ_REQUIRE(factors.size() == 17);
    write_factor_line();
    FUZZ_REQUIRE(files.files[data::kPriceFactorFile] == factors);
  }
  return 0;
}
