// The two settings files on any contents. Whatever they hold, start-up
// reads them without a fault, the flags come out "Y" or "N", and the files
// written from what was read read back to the same values: writing them a
// second time gives the same bytes.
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
  // An unreadable tax settings file brings up the tax-rate screen: leave it.
  backend.press(platform::keys::kEsc);

  data::read_tax_settings(session);
  data::read_price_factors(session);
  FUZZ_REQUIRE(is_flag(session.settings.purchases_report_printed));
  FUZZ_REQUIRE(is_flag(session.settings.sales_report_printed));

  data::write_tax_settings(session);
  data::write_price_factors(session);
  const std::string tax = files.files[data::kTaxSettingsFile];
  const std::string factors = files.files[data::kPriceFactorFile];
  FUZZ_REQUIRE(tax.ends_with("\r\n") && factors.ends_with("\r\n"));
  // A value too wide for its columns is written after a "%" and cannot be
  // read back; every other one must survive the round trip.
  if (tax.find('%') == std::string::npos) {
    FUZZ_REQUIRE(tax.size() == 15);
    data::read_tax_settings(session);
    data::write_tax_settings(session);
    FUZZ_REQUIRE(files.files[data::kTaxSettingsFile] == tax);
  }
  if (factors.find('%') == std::string::npos) {
    FUZZ_REQUIRE(factors.size() == 17);
    data::read_price_factors(session);
    data::write_price_factors(session);
    FUZZ_REQUIRE(files.files[data::kPriceFactorFile] == factors);
  }
  return 0;
}
