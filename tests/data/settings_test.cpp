// The two settings files (their exact bytes, the defaults, damaged files,
// failed and interrupted writes) and the tax-rate and price-factor screens.
#include "data/settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "data/settings_files.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/scripted.h"
#include "support/child_process.h"
#include "support/scenario.h"

namespace inv::data {
namespace {

namespace keys = platform::keys;
using platform::Key;

// Each test lays down the bytes of a settings file in a directory of its own, calls the settings
// functions on a session whose program never runs, then compares the values in memory and the
// bytes left on disk. Screens are driven by keys queued beforehand, and checks queued among them
// look at the video when the script reaches them. The tests of start-up and of the general error
// handling run the whole program through a scenario instead. Writes that are cut short or killed
// happen in child processes, so that the test process survives them.
constexpr int kTaxFieldRow = 14;
constexpr int kFieldColumn = 43;

// Serves each parameterised suite here, since it only needs the case type to have a name member.
// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique
// within a suite.
template <class Case>
std::string case_name(const testing::TestParamInfo<Case>& param_info) {
  return param_info.param.name;
}

// One program's pieces over a file system, without running the program:
// the settings calls are made on its session directly.
struct Bench {
  // The form engine is set up here because the program is never run, and the tests go on to call
  // the settings screens directly on this session.
  Bench(const test::WorkDir& dir, platform::FileSystem& files) : program(backend, files, dir.connect()) {
    session().forms.init_form_engine();
  }
  Session& session() { return program.session(); }
  Settings& settings() { return program.session().settings; }
  // Only queues the keys; they are consumed when a later call reads the keyboard. Tests therefore
  // call it before the screen function, not after.
  void press(const std::vector<Key>& script) {
    for (const Key& key : script) backend.press(key);
  }

  // Must stay declared before program: members are constructed in order of declaration, and
  // program's constructor is handed this backend. Destruction runs the other way, so the backend
  // also outlives the program.
  test::Keyboard backend;
  app::Program program;
};

// A directory with the screen images but neither data files nor settings files.
test::WorkDir::Options screens_only() { return {.data_files = false, .screens = true, .settings = false}; }

class SettingsTest : public testing::Test {
 protected:
  // The order of these members matters: files needs the path of dir, bench needs both, and the two
  // references below point into bench. GoogleTest builds a new fixture for each test, so no file
  // or setting carries over.
  test::WorkDir dir{screens_only()};
  platform::DirectoryFiles files{dir.path()};
  Bench bench{dir, files};
  Settings& settings = bench.settings();
  Session& session = bench.session();
};

// What only the settings files have: their disk, their mode, their
// temporary files. On the files only, in either run.
class SettingsFileTest : public SettingsTest {};

// --- writing -----------------------------------------------------------------

struct TaxLine {
  const char* name;
  double rate;
  char purchases, sales;
  // Used twice: as the line the formatter must produce and as the file contents the reader must
  // take apart.
  std::string bytes;
};

class WriteTaxSettingsTest : public SettingsTest, public testing::WithParamInterface<TaxLine> {};

// The rate takes seven characters with four decimals, then the flags stand at offsets 8 and 11,
// counted from 0. With 0.065, Y and N that gives " 0.0650 Y  N " and the line end, 15 bytes in
// all.
TEST_P(WriteTaxSettingsTest, WritesTheLineExactlyAndReadsItBack) {
  const TaxLine& c = GetParam();
  settings.tax_rate = c.rate;
  settings.purchases_report_printed = c.purchases;
  settings.sales_report_printed = c.sales;
  EXPECT_EQ(tax_settings_line(settings), c.bytes);

  // The expected bytes are put on disk by the test itself, and a second bench reads them. The
  // values assigned above live in the first session, so they cannot make the read look right.
  dir.write(kTaxSettingsFile, c.bytes);
  Bench fresh(dir, files);
  read_tax_settings(fresh.session());
  EXPECT_DOUBLE_EQ(fresh.settings().tax_rate, c.rate);
  EXPECT_EQ(fresh.settings().purchases_report_printed, c.purchases);
  EXPECT_EQ(fresh.settings().sales_report_printed, c.sales);
}

// WholePercent shows that formatting does no percent conversion: 6.5 is written as 6.5000. In
// Negative the minus sign takes the place of the leading blank, so the flags keep their offsets.
INSTANTIATE_TEST_SUITE_P(Lines, WriteTaxSettingsTest,
                         testing::Values(TaxLine{"Usual", 0.065, 'Y', 'N', " 0.0650 Y  N \r\n"},
                                         TaxLine{"Zero", 0, 'N', 'N', " 0.0000 N  N \r\n"},
                                         TaxLine{"FourDecimals", 0.0625, 'Y', 'Y', " 0.0625 Y  Y \r\n"},
                                         TaxLine{"WholePercent", 6.5, 'N', 'Y', " 6.5000 N  Y \r\n"},
                                         TaxLine{"Negative", -0.05, 'N', 'N', "-0.0500 N  N \r\n"}),
                         case_name<TaxLine>);

struct FactorLine {
  const char* name;
  double price_2, price_3;
  std::string bytes;
};

class WritePriceFactorsTest : public SettingsTest, public testing::WithParamInterface<FactorLine> {};

// Two seven-character numbers with one blank between them make 15 characters before the line end.
// In ZeroAndWide 12.3456 fills its seven characters, so only the separating blank is left in front
// of it.
TEST_P(WritePriceFactorsTest, WritesTheLineExactlyAndReadsItBack) {
  const FactorLine& c = GetParam();
  settings.price_2_factor = c.price_2;
  settings.price_3_factor = c.price_3;
  EXPECT_EQ(price_factor_line(settings), c.bytes);

  // As in the tax test, the file comes from the expected text and is read by a session that never
  // held these factors.
  dir.write(kPriceFactorFile, c.bytes);
  Bench fresh(dir, files);
  read_price_factors(fresh.session());
  EXPECT_DOUBLE_EQ(fresh.settings().price_2_factor, c.price_2);
  EXPECT_DOUBLE_EQ(fresh.settings().price_3_factor, c.price_3);
}

INSTANTIATE_TEST_SUITE_P(Lines, WritePriceFactorsTest,
                         testing::Values(FactorLine{"Defaults", 1.1, 0.9, " 1.1000  0.9000\r\n"},
                                         FactorLine{"ZeroAndWide", 0, 12.3456, " 0.0000 12.3456\r\n"},
                                         FactorLine{"Quarters", 2.25, 0.75, " 2.2500  0.7500\r\n"}),
                         case_name<FactorLine>);

// --- reading -----------------------------------------------------------------

struct TaxRead {
  const char* name;
  std::string bytes;
  double rate;
  char purchases, sales;
};

class ReadTaxSettingsTest : public SettingsTest, public testing::WithParamInterface<TaxRead> {};

// The flags are read by position, not by splitting at blanks. A flag that is cut off, or is
// anything but a capital Y or N, comes out as N, and a rate that is no number comes out as 0.
TEST_P(ReadTaxSettingsTest, TakesTheFirstLineThatIsNotEmptyAndAsksNothing) {
  const TaxRead& c = GetParam();
  dir.write(kTaxSettingsFile, c.bytes);
  // Both flags start as Y so that an expected N proves the read set it, rather than leaving the
  // old value in place.
  settings.purchases_report_printed = 'Y';
  settings.sales_report_printed = 'Y';
  read_tax_settings(session);
  EXPECT_DOUBLE_EQ(settings.tax_rate, c.rate);
  EXPECT_EQ(settings.purchases_report_printed, c.purchases);
  EXPECT_EQ(settings.sales_report_printed, c.sales);
  // A damaged line still counts as readable: only a missing file, or one with nothing but line
  // ends, leads to the screen. Zero keyboard reads show that no input was asked for.
  EXPECT_EQ(bench.backend.reads(), 0) << "the tax-rate screen must not be shown for a readable line";
  EXPECT_EQ(dir.read(kTaxSettingsFile), c.bytes) << "reading never rewrites the file";
}

// OnlyBlanks is a line with contents, so it gives rate 0 and no screen, unlike a file of bare line
// ends. In NotANumber the letters spoil the rate, yet the Y at offsets 8 and 11 still count.
// BinaryBytes passes its length explicitly because a string built from a plain literal would stop
// at the first zero byte.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadTaxSettingsTest,
    testing::Values(TaxRead{"AsWritten", " 0.0650 Y  N \r\n", 0.065, 'Y', 'N'},
                    TaxRead{"PercentageUsedUnchanged", " 6.5000 N  Y \r\n", 6.5, 'N', 'Y'},
                    TaxRead{"NoLineEnd", " 0.0625 Y  Y ", 0.0625, 'Y', 'Y'},
                    TaxRead{"LineFeedOnly", " 0.0700 N  Y \n 0.0100 Y  N \n", 0.07, 'N', 'Y'},
                    TaxRead{"CarriageReturnOnly", " 0.0800 Y  Y \r 0.0100 N  N ", 0.08, 'Y', 'Y'},
                    TaxRead{"ExtraLinesIgnored", " 0.0500 N  Y \r\n 9.9999 Y  N \r\ngarbage\r\n", 0.05, 'N', 'Y'},
                    TaxRead{"EmptyFirstLines", "\r\n\n 0.0650 Y  N \r\n 9.9999 N  Y \r\n", 0.065, 'Y', 'N'},
                    TaxRead{"LeadingBlanks", "   0.05 Y  Y \r\n", 0.05, 'Y', 'Y'},
                    TaxRead{"ShortLineNumberOnly", " 0.07\r\n", 0.07, 'N', 'N'},
                    TaxRead{"ShortLineOneFlag", " 0.0650 Y\r\n", 0.065, 'Y', 'N'},
                    TaxRead{"OnlyBlanks", "     \r\n", 0, 'N', 'N'},
                    TaxRead{"NotANumber", "RATE:   Y  Y \r\n", 0, 'Y', 'Y'},
                    TaxRead{"Garbage", "XYZ garbage that goes on\r\n", 0, 'N', 'N'},
                    TaxRead{"BinaryBytes", std::string("\x00\xff\x01\x80 \xfe\x7f\x00Y\x00\x00Y", 13), 0, 'Y', 'Y'},
                    TaxRead{"FlagsNeitherYNorN", " 0.0500 y  X \r\n", 0.05, 'N', 'N'}),
    case_name<TaxRead>);

struct FactorRead {
  const char* name;
  std::string bytes;
  double price_2, price_3;
};

class ReadPriceFactorsTest : public SettingsTest, public testing::WithParamInterface<FactorRead> {};

// The second factor is counted from the end of the line, so the length of the line decides where
// it is read. Text that is no number gives 0, not the default factor.
TEST_P(ReadPriceFactorsTest, TakesTheFirstAndLastSevenCharactersOfTheFirstLineThatIsNotEmpty) {
  const FactorRead& c = GetParam();
  dir.write(kPriceFactorFile, c.bytes);
  read_price_factors(session);
  EXPECT_DOUBLE_EQ(settings.price_2_factor, c.price_2);
  EXPECT_DOUBLE_EQ(settings.price_3_factor, c.price_3);
  EXPECT_EQ(dir.read(kPriceFactorFile), c.bytes) << "a readable line is not rewritten";
}

// In LongerLineTakesItsLastSeven the middle 0.5000 is skipped and the last seven characters give
// 0.25. " 1.5" is shorter than seven characters, so its first and last seven are the same text and
// both factors become 1.5.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadPriceFactorsTest,
    testing::Values(FactorRead{"AsWritten", " 1.2500  0.7500\r\n", 1.25, 0.75},
                    FactorRead{"NoLineEnd", " 2.0000  3.0000", 2, 3},
                    FactorRead{"ExtraLinesIgnored", " 1.5000  0.5000\r\n 9.0000  9.0000\r\n", 1.5, 0.5},
                    FactorRead{"EmptyFirstLine", "\n 2.0000  3.0000\r\n", 2, 3},
                    FactorRead{"LongerLineTakesItsLastSeven", " 1.5000  0.5000  0.2500\r\n", 1.5, 0.25},
                    FactorRead{"ShortLineHoldsOneNumber", " 1.5\r\n", 1.5, 1.5},
                    FactorRead{"Garbage", "abcdefghijklmnopq\r\n", 0, 0},
                    FactorRead{"ZeroFactor", " 0.0000  0.9000\r\n", 0, 0.9}),
    case_name<FactorRead>);

// Unlike a missing tax file, this asks the user nothing: the defaults 1.1 and 0.9 are taken and
// written at once. A file holding only carriage returns and line feeds counts as empty.
TEST_F(SettingsTest, MissingOrEmptyPriceFactorFileGetsTheDefaultsWritten) {
  const std::optional<std::string> contents[] = {std::nullopt, "", "\r\n", "\r\n\n\r"};
  for (const auto& bytes : contents) {
    SCOPED_TRACE(bytes ? "\"" + *bytes + "\"" : "missing");
    dir.remove(kPriceFactorFile);
    if (bytes) dir.write(kPriceFactorFile, *bytes);
    // A value that is neither default, set again in each round, so that factors left over from the
    // previous round cannot pass for freshly loaded ones.
    settings.price_2_factor = 5;
    settings.price_3_factor = 5;
    read_price_factors(session);
    EXPECT_DOUBLE_EQ(settings.price_2_factor, 1.1);
    EXPECT_DOUBLE_EQ(settings.price_3_factor, 0.9);
    EXPECT_EQ(dir.read(kPriceFactorFile), " 1.1000  0.9000\r\n");
  }
}

// --- the tax-rate screen -----------------------------------------------------

struct StartupTax {
  const char* name;
  std::optional<std::string> file;  // nullopt: no file
  std::vector<Key> keys;
  double rate;
  // Without a value, the file must not exist afterwards. An empty string means it must exist and
  // still be empty, as when an empty file's screen is left with F10.
  std::optional<std::string> written;  // the file afterwards
};

class StartupTaxScreenTest : public SettingsTest, public testing::WithParamInterface<StartupTax> {};

TEST_P(StartupTaxScreenTest, MissingOrEmptyFileShowsTheTaxRateScreen) {
  const StartupTax& c = GetParam();
  if (c.file) dir.write(kTaxSettingsFile, *c.file);
  // Preset to Y because the read must reset both flags to N when there is no line to take them
  // from, even if the user then leaves the screen without storing a rate.
  settings.purchases_report_printed = 'Y';
  settings.sales_report_printed = 'Y';
  bool screen_shown = false;
  // Queued ahead of the keys, so it sees the screen before the first key has changed the field.
  // The field shows three decimals in six characters, hence " 0.000" for the rate of 0.
  bench.backend.check([&](const platform::Video& video) {
    screen_shown = video.cursor_row() == kTaxFieldRow && video.cursor_column() == kFieldColumn &&
                   test::screen_text(video, kTaxFieldRow, kFieldColumn, 6) == " 0.000";
  });
  bench.press(c.keys);
  read_tax_settings(session);
  EXPECT_TRUE(screen_shown);
  // No key may be left over: a remaining one would mean that the screen closed early or was never
  // shown.
  EXPECT_EQ(bench.backend.keys_left(), 0u);
  EXPECT_DOUBLE_EQ(settings.tax_rate, c.rate);
  EXPECT_EQ(settings.purchases_report_printed, 'N');
  EXPECT_EQ(settings.sales_report_printed, 'N');
  // An assertion that stops the test, so that the read below is reached only when the file is
  // there.
  ASSERT_EQ(dir.exists(kTaxSettingsFile), c.written.has_value());
  if (c.written) {
    EXPECT_EQ(dir.read(kTaxSettingsFile), *c.written);
  }
}

// The typed 6 is taken as a percentage and stored as 0.06. With Esc or F10 the same 6 is dropped:
// the rate stays 0 and nothing is written, so the file remains missing or empty.
INSTANTIATE_TEST_SUITE_P(
    Files, StartupTaxScreenTest,
    testing::Values(StartupTax{"MissingConfirmed", std::nullopt, {Key("6"), keys::kEnter}, 0.06, " 0.0600 N  N \r\n"},
                    StartupTax{"EmptyConfirmed", "", {Key("6"), keys::kEnter}, 0.06, " 0.0600 N  N \r\n"},
                    StartupTax{"OnlyLineEndsConfirmed", "\r\n\r\n", {keys::kEnter}, 0, " 0.0000 N  N \r\n"},
                    StartupTax{"MissingLeftWithEsc", std::nullopt, {Key("6"), keys::kEsc}, 0, std::nullopt},
                    StartupTax{"EmptyLeftWithF10", "", {Key("6"), keys::kF10}, 0, ""}),
    case_name<StartupTax>);

struct TaxScreen {
  const char* name;
  std::string file;
  std::vector<Key> keys;
  double rate;
  std::string written;  // the file afterwards
};

class TaxRateScreenTest : public SettingsTest, public testing::WithParamInterface<TaxScreen> {};

// The file is read first so that the session holds its rate and flags. The keys are queued only
// after that, which keeps them all for the screen.
TEST_P(TaxRateScreenTest, StoresTheRateOrKeepsTheOldOne) {
  const TaxScreen& c = GetParam();
  dir.write(kTaxSettingsFile, c.file);
  read_tax_settings(session);
  bench.press(c.keys);
  tax_rate_screen(session);
  EXPECT_EQ(bench.backend.keys_left(), 0u);
  EXPECT_DOUBLE_EQ(settings.tax_rate, c.rate);
  EXPECT_EQ(dir.read(kTaxSettingsFile), c.written);
}

// Both lines carry the flags Y and N, so storing a rate that lost or reset the flags would show in
// the file comparison.
const std::string kZeroRate = " 0.0000 Y  N \r\n";
const std::string kQuarterRate = " 0.0625 Y  N \r\n";

// 6 and 6.5 are taken as percentages and become 0.06 and 0.065, while 0.06 and exactly 1 are kept
// as typed. Enter on the untouched field keeps 0.0625 although the field shows only three
// decimals, so the stored rate must not be taken back from the displayed text.
INSTANTIATE_TEST_SUITE_P(
    Keys, TaxRateScreenTest,
    testing::Values(
        TaxScreen{"PercentDividedBy100", kZeroRate, {Key("6"), keys::kEnter}, 0.06, " 0.0600 Y  N \r\n"},
        TaxScreen{"FractionKept",
                  kZeroRate,
                  {Key("0"), Key("."), Key("0"), Key("6"), keys::kEnter},
                  0.06,
                  " 0.0600 Y  N \r\n"},
        TaxScreen{
            "PercentWithDecimals", kZeroRate, {Key("6"), Key("."), Key("5"), keys::kEnter}, 0.065, " 0.0650 Y  N \r\n"},
        TaxScreen{"ExactlyOneStaysOne", kZeroRate, {Key("1"), keys::kEnter}, 1, " 1.0000 Y  N \r\n"},
        TaxScreen{"AcceptedUneditedKeepsTheFourthDecimal", kQuarterRate, {keys::kEnter}, 0.0625, kQuarterRate},
        TaxScreen{"EscKeepsOldRate", kQuarterRate, {Key("9"), keys::kEsc}, 0.0625, kQuarterRate},
        TaxScreen{"F4KeepsOldRate", kQuarterRate, {Key("9"), keys::kF4}, 0.0625, kQuarterRate},
        TaxScreen{"F8KeepsOldRate", kQuarterRate, {Key("9"), keys::kF8}, 0.0625, kQuarterRate},
        TaxScreen{"F10KeepsOldRate", kQuarterRate, {Key("9"), keys::kF10}, 0.0625, kQuarterRate}),
    case_name<TaxScreen>);

TEST_F(SettingsTest, TaxRateScreenShowsTheRateInForce) {
  dir.write(kTaxSettingsFile, kQuarterRate);
  read_tax_settings(session);
  std::string shown;
  bench.backend.check(
      [&](const platform::Video& video) { shown = test::screen_text(video, kTaxFieldRow, kFieldColumn, 6); });
  bench.press({keys::kEsc});
  tax_rate_screen(session);
  // 0.0625 is exact in binary and lies halfway between 0.062 and 0.063. The expected text is the
  // one with the even last digit, as rounding half to even gives.
  EXPECT_EQ(shown, " 0.062");
}

// --- the price-factor screen -------------------------------------------------

struct FactorScreen {
  const char* name;
  std::vector<Key> keys;
  double price_2, price_3;
  std::string written;
};

class PriceFactorScreenTest : public SettingsTest, public testing::WithParamInterface<FactorScreen> {};

const std::string kDefaultFactors = " 1.1000  0.9000\r\n";

// The two fields stand on rows 13 and 15 in the same column as the tax rate. One check before the
// first key sees both, still holding the factors read from the file.
TEST_P(PriceFactorScreenTest, StoresTheFactorsAsEnteredOrKeepsTheOldOnes) {
  const FactorScreen& c = GetParam();
  dir.write(kPriceFactorFile, kDefaultFactors);
  read_price_factors(session);
  std::string shown_2, shown_3;
  bench.backend.check([&](const platform::Video& video) {
    shown_2 = test::screen_text(video, 13, kFieldColumn, 6);
    shown_3 = test::screen_text(video, 15, kFieldColumn, 6);
  });
  bench.press(c.keys);
  price_factor_screen(session);
  EXPECT_EQ(shown_2, " 1.100");
  EXPECT_EQ(shown_3, " 0.900");
  EXPECT_EQ(bench.backend.keys_left(), 0u);
  EXPECT_DOUBLE_EQ(settings.price_2_factor, c.price_2);
  EXPECT_DOUBLE_EQ(settings.price_3_factor, c.price_3);
  EXPECT_EQ(dir.read(kPriceFactorFile), c.written);
}

// Factors are stored as typed, so 5 stays 5 and is not divided by 100 as a tax rate would be.
// Leaving from the second field also drops the first one: after 5, Enter, 2 and Esc both old
// factors remain.
INSTANTIATE_TEST_SUITE_P(
    Keys, PriceFactorScreenTest,
    testing::Values(
        FactorScreen{"ZeroFirstFactorStored", {Key("0"), keys::kEnter, keys::kEnter}, 0, 0.9, " 0.0000  0.9000\r\n"},
        FactorScreen{
            "BothChangedNoConversion", {Key("5"), keys::kEnter, Key("2"), keys::kEnter}, 5, 2, " 5.0000  2.0000\r\n"},
        FactorScreen{"UnchangedRewritten", {keys::kEnter, keys::kEnter}, 1.1, 0.9, kDefaultFactors},
        FactorScreen{"EscKeepsOldFactors", {Key("5"), keys::kEnter, Key("2"), keys::kEsc}, 1.1, 0.9, kDefaultFactors},
        FactorScreen{"F4KeepsOldFactors", {Key("5"), keys::kF4}, 1.1, 0.9, kDefaultFactors},
        FactorScreen{"F8KeepsOldFactors", {Key("5"), keys::kEnter, Key("2"), keys::kF8}, 1.1, 0.9, kDefaultFactors},
        FactorScreen{"F10KeepsOldFactors", {Key("5"), keys::kF10}, 1.1, 0.9, kDefaultFactors}),
    case_name<FactorScreen>);

// --- the report flags --------------------------------------------------------

struct FlagChange {
  const char* name;
  bool purchases;  // else sales
  // The value the file holds before the call and the value passed to the setter. What the session
  // has in memory is set separately by the test.
  char from, to;
  bool written;
};

class ReportFlagTest : public SettingsTest, public testing::WithParamInterface<FlagChange> {};

// The setter must compare with the file, not with memory. In PurchasesPrinted memory already says
// Y while the file says N, and the write must still happen; in PurchasesAlreadyN memory says Y,
// yet nothing is written because the file already says N.
TEST_P(ReportFlagTest, FileIsWrittenOnlyWhenTheFlagChanges) {
  const FlagChange& c = GetParam();
  // The file holds the flags, whatever this station read before; what
  // follows the line's values marks it, so that a write shows.
  const char purchases = c.purchases ? c.from : 'N';
  const char sales = c.purchases ? 'Y' : c.from;
  // A write produces a complete new line and so drops the word after the flags. If that word is
  // still there, the file was left alone.
  const std::string marked = std::string(" 0.0650 ") + purchases + "  " + sales + "  untouched\r\n";
  dir.write(kTaxSettingsFile, marked);
  settings.purchases_report_printed = c.purchases ? 'Y' : 'N';
  // For the purchases cases the sales flag in memory is N while the file has Y. The expected line
  // keeps the Y, so a setter that wrote out its own stale copy would undo another station's
  // change.
  settings.sales_report_printed = c.purchases ? 'N' : 'Y';
  if (c.purchases) {
    set_purchases_report_printed(session, c.to);
    EXPECT_EQ(settings.purchases_report_printed, c.to);
  } else {
    set_sales_report_printed(session, c.to);
    EXPECT_EQ(settings.sales_report_printed, c.to);
  }
  // The rate 0.0650 also has to come from the file, since this test never assigns one to the
  // session.
  const std::string expected =
      c.purchases ? std::string(" 0.0650 ") + c.to + "  Y \r\n" : std::string(" 0.0650 N  ") + c.to + " \r\n";
  EXPECT_EQ(dir.read(kTaxSettingsFile), c.written ? expected : marked);
}

INSTANTIATE_TEST_SUITE_P(Flags, ReportFlagTest,
                         testing::Values(FlagChange{"PurchasesPrinted", true, 'N', 'Y', true},
                                         FlagChange{"PurchasesChanged", true, 'Y', 'N', true},
                                         FlagChange{"PurchasesAlreadyN", true, 'N', 'N', false},
                                         FlagChange{"PurchasesAlreadyY", true, 'Y', 'Y', false},
                                         FlagChange{"SalesPrinted", false, 'N', 'Y', true},
                                         FlagChange{"SalesChanged", false, 'Y', 'N', true},
                                         FlagChange{"SalesAlreadyN", false, 'N', 'N', false},
                                         FlagChange{"SalesAlreadyY", false, 'Y', 'Y', false}),
                         case_name<FlagChange>);

// --- failed and interrupted writes -------------------------------------------

// Every replace fails as on a full disk.
class FullDisk : public platform::DirectoryFiles {
 public:
  using DirectoryFiles::DirectoryFiles;
  // Throws before anything is touched, so the tests can expect the directory to be exactly as it
  // was. Only replacing is overridden; reading still works as usual.
  void replace(const std::string& name, std::string_view) override {
    throw platform::Failure(platform::kDiskFull, name);
  }
};

TEST(SettingsFileWriteFailure, ReachesTheGeneralErrorHandlingAndEndsTheRun) {
  test::WorkDir dir;
  dir.remove(kPriceFactorFile);  // so that start-up writes it
  // Kept for comparison at the end: the failure over the price factors must leave the other
  // settings file unchanged.
  const std::string tax_file = dir.read(kTaxSettingsFile);
  FullDisk files(dir.path());
  test::Scenario scenario(files, dir);
  bool message_shown = false;
  scenario.keys().check([&](const platform::Video& video) {
    message_shown = test::screen_text(video, 21, 25, 17) == " DISK FULL ERROR!";
  });
  // Answers the error message. No menu keys are queued, because the run is expected to end with
  // exit code 1 at this point.
  scenario.press(keys::kEnter);
  EXPECT_EQ(scenario.run(), 1);
  EXPECT_TRUE(message_shown);
  EXPECT_FALSE(scenario.script_ended()) << "Enter on the message ends the program";
  EXPECT_FALSE(dir.exists(kPriceFactorFile));
  EXPECT_EQ(dir.read(kTaxSettingsFile), tax_file);
}

// The names of the directory's files that start with the settings file's
// name and are not the file itself: temporary files left behind.
std::vector<std::string> left_beside(const test::WorkDir& dir, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string file = entry.path().filename().string();
    // Matches by prefix, so a temporary file is found whatever follows the settings file's name.
    // The directory is listed in no fixed order, which does not matter to a caller that expects an
    // empty result.
    if (file != name && file.starts_with(name)) found.push_back(file);
  }
  return found;
}

// A write that fails for real, as on a full disk: a file-size limit in a
// process of its own stops the temporary file's first bytes.
TEST_F(SettingsFileTest, FailedWriteLeavesTheOldFileWholeAndNoTemporaryFile) {
  dir.write(kTaxSettingsFile, kQuarterRate);
  // The limit set below applies to the whole process and, with its hard value lowered too, an
  // ordinary process could not raise it again. In a child it ends with the child, and the other
  // tests can still write.
  test::ChildProcess child([&](test::ChildProcess::Link&) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Four bytes are fewer than the 15 of a tax line, so the write cannot complete. With SIGXFSZ
    // ignored, going over the limit makes the write fail with an error instead of ending the
    // process. Reading is not limited, so the next call still loads the old line.
    const rlimit limit{4, 4};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    read_tax_settings(session);
    bench.press({Key("6"), keys::kEnter});
    try {
      tax_rate_screen(session);
    } catch (const platform::Failure& failure) {
      // Exit codes tell the parent what went wrong, since an expectation that fails in the child
      // would not be counted in the parent's results. Only the disk-full failure gives 0.
      return failure.code() == platform::kDiskFull ? 0 : 4;
    }
    return 5;
  });
  EXPECT_TRUE(child.succeeded()) << "3: no limit, 4: another failure, 5: the write did not fail";
  EXPECT_EQ(dir.read(kTaxSettingsFile), kQuarterRate);
  EXPECT_EQ(left_beside(dir, kTaxSettingsFile), std::vector<std::string>{});
}

// A station killed at any moment of its writes leaves a whole line: the
// old one or the new one, which the next run reads and writes over.
TEST(SettingsWriteCrash, AKilledWriterLeavesAWholeLineThatTheNextRunReads) {
  test::WorkDir dir(screens_only());
  // Written once, before the loop: each round starts from whatever the killed writer and the next
  // run left behind.
  dir.write(kTaxSettingsFile, " 0.0625 N  N \r\n");
  constexpr int kKills = 20;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    test::ChildProcess writer([&](test::ChildProcess::Link& link) {
      platform::DirectoryFiles files(dir.path());
      Bench station(dir, files);
      read_tax_settings(station.session());
      // Sent after the start-up work, so the delay before the kill is spent in the writing loop
      // and not in building the program.
      link.signal();
      // The flag alternates because setting the value the file already holds writes nothing. From
      // the second call at the latest, each call is a real write that the kill can interrupt.
      for (char flag = 'Y';; flag = flag == 'Y' ? 'N' : 'Y') set_sales_report_printed(station.session(), flag);
      // Never reached, but it gives the lambda its int return type; without it the type would be
      // deduced as void.
      return 0;
    });
    ASSERT_TRUE(writer.wait_for_signal());
    // The delay grows from 300 microseconds in the first round to 13,600 in the last (700 * 19 +
    // 300), so that the kills land at different moments of the writes.
    test::sleep_for(std::chrono::microseconds(700 * kill + 300));
    writer.kill();
    writer.finish();
    const std::string line = dir.read(kTaxSettingsFile);
    // Only the sales flag may differ, since the writer changes nothing else. A torn, empty or
    // mixed line matches neither text.
    EXPECT_TRUE(line == " 0.0625 N  Y \r\n" || line == " 0.0625 N  N \r\n") << line;

    platform::DirectoryFiles files(dir.path());
    Bench next_run(dir, files);
    read_tax_settings(next_run.session());
    EXPECT_DOUBLE_EQ(next_run.settings().tax_rate, 0.0625);
    EXPECT_EQ(next_run.backend.reads(), 0);
    // The file holds N here, so both calls change it and both write. They show that nothing the
    // killed writer left behind blocks a later write, and they put the flag back to N as the next
    // round's comparison expects.
    set_purchases_report_printed(next_run.session(), 'Y');
    set_purchases_report_printed(next_run.session(), 'N');
    // The first ten characters cover the rate and the purchases flag. The sales flag at offset 11
    // is left out because it depends on when the kill came.
    EXPECT_EQ(dir.read(kTaxSettingsFile).substr(0, 10), " 0.0625 N ");
  }
}

// A file made read-only is not replaced, and a writable one keeps its mode.
TEST_F(SettingsFileTest, AReadOnlyFileIsRefusedAndAWrittenOneKeepsItsMode) {
  namespace fs = std::filesystem;
  const fs::path file = dir.file(kTaxSettingsFile);
  dir.write(kTaxSettingsFile, kQuarterRate);
  // On POSIX a rename over a file needs write permission on the directory, not on the file, so
  // this mode alone would not stop a replacement by rename.
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
  try {
    // The file holds N for sales, so Y needs a write. With N the call would have nothing to change
    // and the refusal would go untested.
    set_sales_report_printed(session, 'Y');
    ADD_FAILURE() << "a read-only file was replaced";
  } catch (const platform::Failure& failure) {
    EXPECT_EQ(failure.code(), platform::kAccessDenied);
  }
  EXPECT_EQ(dir.read(kTaxSettingsFile), kQuarterRate);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::group_read);

  // Group read without read for others is chosen so that a replacement created with some default
  // mode would probably differ. The new file has to take over the old one's permissions.
  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(file, mode);
  // The same call as the refused one. It writes now because the flag is compared with the file,
  // which still says N, whatever the first attempt left in memory.
  set_sales_report_printed(session, 'Y');
  EXPECT_EQ(dir.read(kTaxSettingsFile), " 0.0625 Y  Y \r\n");
  EXPECT_EQ(fs::status(file).permissions(), mode);
}

// --- start-up ------------------------------------------------------------------

TEST(SettingsAtStartup, MissingTaxFileAsksForTheRateBeforeTheMainMenu) {
  test::WorkDir dir;
  dir.remove(kTaxSettingsFile);
  test::Scenario scenario(dir);
  bool tax_screen = false, main_menu = false;
  // The checks and keys form one sequence: this check runs before the 6 is typed, the next one
  // after the rate has been entered. That order is what proves the rate is asked for before the
  // menu appears.
  scenario.keys().check([&](const platform::Video& video) {
    tax_screen = video.cursor_row() == kTaxFieldRow && video.cursor_column() == kFieldColumn;
  });
  scenario.enter("6");
  scenario.keys().check(
      [&](const platform::Video& video) { main_menu = video.cursor_row() == 20 && video.cursor_column() == 42; });
  // Choosing 7 in the main menu ends the program, and run() then returns 0, in contrast to the 1
  // after a failed write.
  scenario.enter("7");
  EXPECT_EQ(scenario.run(), 0);
  EXPECT_TRUE(tax_screen);
  EXPECT_TRUE(main_menu);
  // The typed 6 was stored as 0.06, and both flags are N because there was no old line to take
  // them from.
  EXPECT_EQ(dir.read(kTaxSettingsFile), " 0.0600 N  N \r\n");
}

}  // namespace
}  // namespace inv::data
