// invdata generate DIR N: a directory filled with made-up but plausible
// records, for trying the program out and for measuring it. Makes the five
// data files in DIR when they are missing (DIR too), then adds N items, a
// supplier for every 100 items (6 at least, 9999 at most; none for no items),
// and N/10 waiting purchases and as many waiting sales of those items. The
// same N gives the same records. Refuses files that hold records already.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string_view>

#include "commands.h"
#include "csv_records.h"
#include "data/data_files.h"
#include "data/records.h"
#include "data_store.h"
#include "open_directory.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "progress_line.h"
#include "recman/record_manager.h"

namespace inv::invdata {
namespace {

// Records per transaction: large enough that commits cost little, small
// enough that an interrupted run loses little.
constexpr std::size_t kBatch = 2'000;
// The last item then has seven digits; a larger count would make the numbers wider than the rest.
constexpr long kMostItems = 9'999'999;  // the digits of an item number
constexpr std::uint64_t kSeed = 0x1e7e'4a11'0c0f'fee5;

// splitmix64: deterministic on every machine, unlike the standard
// distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // The state advances by a fixed odd step, which visits every 64-bit value before it repeats; the
  // shifts and multiplications scramble a copy of it. The arithmetic relies on unsigned
  // wraparound.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // From `low` to `high`, both included.
  long between(long low, long high) {
    // The range must not be empty: (0, -1) would divide by zero. between(5, 400) takes the
    // remainder by 396 and adds 5.
    return low + static_cast<long>(next() % static_cast<std::uint64_t>(high - low + 1));
  }
  // From 0 up to, not including, 1.
  double fraction() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  bool chance(double probability) { return fraction() < probability; }
  template <class T, std::size_t N>
  const T& pick(const std::array<T, N>& choices) {
    // Every slot is equally likely, so a value listed twice in an array comes up twice as often.
    return choices[static_cast<std::size_t>(between(0, static_cast<long>(N) - 1))];
  }

 private:
  std::uint64_t state_;
};

// Each record of each kind has a sequence of its own, so that any one can be
// made again from its index alone: a purchase copies its item's description.
enum class Kind : std::uint64_t { kItem, kSupplier, kPurchase, kSale };
// The kind goes into the top byte and the index into the low bits, so no two records start from
// the same state: purchase 5 mixes 2 << 56 and 5 into the seed. Indexes stay below ten million,
// far from the kind's bits. Reordering the enumerators would change the generated data.
Random random_for(Kind kind, long index) {
  return Random(kSeed ^ (static_cast<std::uint64_t>(kind) << 56) ^ static_cast<std::uint64_t>(index));
}

// Halves round away from zero. 12.3456 to 3 decimals goes through 12346 / 1000 to 12.346.
double round_to(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

// Pads with zeros but does not cut: in width 4, 42 gives "0042" and 12345 stays "12345".
std::string digits(long value, int width) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*ld", width, value);
  return text;
}

// An item takes one entry from each list independently, so any thing can meet any size of its
// category. A unit listed twice, as EA is under GRD, has two chances in three.
struct Category {
  const char* code;
  std::array<const char*, 6> things;
  std::array<const char*, 4> sizes;
  std::array<const char*, 3> units;
};

// clang-format off
constexpr std::array<Category, 10> kCategories = {{
    {"FAS", {"WOOD SCREW", "MACHINE BOLT", "HEX NUT", "FLAT WASHER", "LAG SCREW", "DRYWALL SCREW"},
     {"#8 X 1-1/4", "1/4 X 2", "3/8", "#10 X 3"}, {"BOX", "PK", "EA"}},
    {"HND", {"CLAW HAMMER", "TAPE MEASURE", "SCREWDRIVER", "HACKSAW", "UTILITY KNIFE", "PLIERS"},
     {"16 OZ", "25 FT", "6 IN", "12 IN"}, {"EA", "EA", "SET"}},
    {"PWR", {"DRILL BIT", "SAW BLADE", "SANDING DISC", "JIGSAW BLADE", "ROUTER BIT", "HOLE SAW"},
     {"1/8", "7-1/4", "5 IN 80G", "2 IN"}, {"EA", "PK", "SET"}},
    {"PLB", {"COPPER ELBOW", "PVC PIPE", "BALL VALVE", "PIPE TAPE", "SINK TRAP", "HOSE CLAMP"},
     {"1/2", "3/4 X 10 FT", "1 IN", "1-1/2"}, {"EA", "FT", "PK"}},
    {"ELC", {"WIRE NUT", "OUTLET BOX", "SWITCH", "EXTENSION CORD", "LIGHT BULB", "ELECTRICAL TAPE"},
     {"SMALL", "2-GANG", "15 AMP", "25 FT"}, {"EA", "PK", "RL"}},
    {"PNT", {"LATEX PAINT", "PAINT ROLLER", "BRUSH", "DROP CLOTH", "MASKING TAPE", "PRIMER"},
     {"1 GAL", "9 IN", "2 IN", "9 X 12"}, {"GAL", "EA", "QT"}},
    {"GRD", {"GARDEN HOSE", "RAKE", "SHOVEL", "POTTING SOIL", "SPRINKLER", "PRUNER"},
     {"50 FT", "24 TINE", "ROUND", "40 LB"}, {"EA", "BAG", "EA"}},
    {"STA", {"COPY PAPER", "BALLPOINT PEN", "FILE FOLDER", "STAPLES", "NOTE PAD", "BINDER"},
     {"LETTER", "BLUE", "1 IN", "STANDARD"}, {"BOX", "DOZ", "PK"}},
    {"ADH", {"WOOD GLUE", "EPOXY", "DUCT TAPE", "CAULK", "SUPER GLUE", "CONSTRUCTION GLUE"},
     {"8 OZ", "2 PART", "2 IN X 60", "10 OZ"}, {"EA", "RL", "EA"}},
    {"SAF", {"WORK GLOVES", "SAFETY GLASSES", "DUST MASK", "EAR PLUGS", "HARD HAT", "KNEE PADS"},
     {"LARGE", "CLEAR", "N95", "FOAM"}, {"PR", "EA", "BOX"}},
}};
// Together with kTrades and kForms this makes 10 x 6 x 3 = 180 names, so large runs repeat names
// while the supplier numbers stay unique.
constexpr std::array<const char*, 10> kFirstNames = {"NORTHERN", "CENTRAL", "ALLIED", "PIONEER", "SUMMIT",
                                                    "HARBOR", "VALLEY", "METRO", "PRAIRIE", "COASTAL"};
constexpr std::array<const char*, 6> kTrades = {"SUPPLY", "HARDWARE", "TOOL", "FASTENER", "PAPER", "WHOLESALE"};
constexpr std::array<const char*, 3> kForms = {"CO.", "INC.", "LTD."};
constexpr std::array<const char*, 8> kStreets = {"MAIN", "OAK", "MILL", "RIVER", "PARK", "LAKE", "CEDAR", "FIRST"};
constexpr std::array<const char*, 4> kStreetKinds = {"ST.", "AVE.", "RD.", "BLVD."};
// Each entry ends in the first three digits of a ZIP code and generated_supplier appends two more:
// "SALEM, MA 019" with 7 becomes "SALEM, MA 01907".
constexpr std::array<const char*, 6> kCities = {"SPRINGFIELD, IL 627", "RIVERTON, WY 825", "FAIRVIEW, OR 970",
                                                "GREENVILLE, SC 296", "MADISON, WI 537", "SALEM, MA 019"};
constexpr std::array<const char*, 5> kTerms = {"NET 30", "NET 10", "COD", "2% 10 NET 30", ""};
// clang-format on

std::string supplier_no(long index) { return "V" + digits(index + 1, 4); }

// Each draw advances the sequence, so adding or moving a statement changes the later fields of
// every supplier. The number of draws in one supplier does not affect the next, which has its own
// generator.
data::SupplierRecord generated_supplier(long index) {
  Random random = random_for(Kind::kSupplier, index);
  data::SupplierRecord supplier;
  supplier.supplier_no = supplier_no(index);
  supplier.name = std::string(random.pick(kFirstNames)) + " " + random.pick(kTrades) + " " + random.pick(kForms);
  supplier.address =
      std::to_string(random.between(10, 9899)) + " " + random.pick(kStreets) + " " + random.pick(kStreetKinds);
  supplier.city_state_zip = random.pick(kCities) + digits(random.between(1, 99), 2);
  supplier.phone = "(555)" + digits(random.between(200, 999), 3) + "-" + digits(random.between(0, 9999), 4);
  supplier.comments = random.pick(kTerms);
  return supplier;
}

// Must give the same item whenever the arguments are the same, because purchases and sales call it
// again to copy an item's fields. Index 0 in category FAS becomes FAS-0000001; the serial part
// alone keeps the numbers unique. `suppliers` must be at least 1, since the first supplier is
// drawn from 0 to suppliers - 1.
data::ItemRecord generated_item(long index, long suppliers) {
  Random random = random_for(Kind::kItem, index);
  const Category& category = random.pick(kCategories);
  data::ItemRecord item;
  item.item_no = std::string(category.code) + "-" + digits(index + 1, 7);
  item.description = std::string(random.pick(category.things)) + " " + random.pick(category.sizes);
  item.unit = random.pick(category.units);
  item.location = "AISLE " + std::to_string(random.between(1, 20)) + " BIN " + std::to_string(random.between(1, 99));
  // Costs spread over four decades, most of them small.
  item.unit_cost = round_to(0.1 * std::pow(10.0, 3 * random.fraction()) + 0.09, 3);
  item.last_cost = round_to(item.unit_cost * (0.95 + 0.1 * random.fraction()), 3);
  // A markup of 35 to 95 percent. Items costing less than 1 keep a third decimal, where cents
  // would be coarse: 0.19 x 1.4 stays 0.266 and does not become 0.27.
  item.price = round_to(item.unit_cost * (1.35 + 0.6 * random.fraction()), item.unit_cost < 1 ? 3 : 2);
  item.minimum = static_cast<double>(5 * random.between(0, 10));
  // About one item in ten is nearly out of stock. Minimums run from 0 to 50 in fives, so items in
  // the larger group can be below theirs too.
  item.on_hand =
      random.chance(0.1) ? static_cast<double>(random.between(0, 4)) : static_cast<double>(random.between(5, 400));
  item.on_order = random.chance(0.3) ? static_cast<double>(12 * random.between(1, 10)) : 0;
  item.period_purchases_qty = static_cast<double>(random.between(0, 100));
  // Amounts come from the already rounded unit figures, so they agree with what the record shows:
  // 7 pieces at 0.266 make 1.862, stored as 1.86.
  item.period_purchases_cost = round_to(item.period_purchases_qty * item.last_cost, 2);
  item.period_sales_qty = static_cast<double>(random.between(0, 120));
  item.period_sales_amount = round_to(item.period_sales_qty * item.price, 2);
  item.period_cost_of_sales = round_to(item.period_sales_qty * item.unit_cost, 2);
  // Built on the period's quantity, so the to-date figure is never the smaller of the two.
  item.to_date_sales_qty = item.period_sales_qty + static_cast<double>(random.between(0, 1000));
  item.to_date_sales_amount = round_to(item.to_date_sales_qty * item.price, 2);
  std::string* const numbers[] = {&item.supplier_1, &item.supplier_2, &item.supplier_3};
  const long named = random.between(1, 3);
  const long first = random.between(0, suppliers - 1);
  for (long i = 0; i < named && i < suppliers; ++i) *numbers[i] = supplier_no((first + i * 7) % suppliers);
  return item;
}

// Remakes the item from its index and does not read the file, so `items` and `suppliers` must be
// the values the item file is filled with. `items` must be at least 1; generate_command asks for
// no purchases below 10 items.
data::PurchaseRecord generated_purchase(long index, long items, long suppliers) {
  Random random = random_for(Kind::kPurchase, index);
  const data::ItemRecord item = generated_item(random.between(0, items - 1), suppliers);
  const double quantity = static_cast<double>(random.between(1, 144));
  // Up to 10 percent either side of the item's last cost, so purchases vary in cost.
  const double cost = round_to(item.last_cost * (0.9 + 0.2 * random.fraction()), 3);
  return {item.item_no, quantity, cost, "PO " + digits(random.between(1, 99999), 5), item.description, item.unit};
}

// Works like generated_purchase, but takes the item's price unchanged. The item is drawn from the
// sale's own sequence, so sale 5 and purchase 5 are not tied to the same item.
data::SaleRecord generated_sale(long index, long items, long suppliers) {
  Random random = random_for(Kind::kSale, index);
  const data::ItemRecord item = generated_item(random.between(0, items - 1), suppliers);
  const double quantity = static_cast<double>(random.between(1, 24));
  return {item.item_no,     quantity, item.price, "INV " + digits(random.between(1, 999999), 6),
          item.description, item.unit};
}

// Holds the store and its open files for one run. The constructor opens the four files to be
// filled and checks that each is empty, so a refusal comes before the first insert. The ledger is
// not opened here and gets no records.
class Filler {
 public:
  explicit Filler(const std::string& directory) : files_(directory), manager_(open_store(files_)), calls_(manager_) {
    open(calls_.items);
    open(calls_.sales);
    open(calls_.purchases);
    open(calls_.suppliers);
  }
  // Also runs when add throws; a transaction whose insert or commit failed has been aborted by
  // then, before the files are closed.
  ~Filler() {
    for (data::DataFile* file : opened_) calls_.close(*file);
    calls_.stop();
  }

  data::DataFiles& data() { return calls_; }

  // Adds `count` records made by `make(i)`, committing every kBatch.
  template <class Record, class Make>
  void add(data::RecordFile<Record>& file, long count, Make make) {
    const std::vector<std::uint8_t>& fresh = new_record_of<Record>();
    ProgressLine progress(file.name, count);
    for (long i = 0; i < count; ++i) {
      progress.step();
      // Transactions open at indexes 0, 2000, 4000 and so on, and close after each full batch or
      // the last record: 4500 records commit after 2000, 4000 and 4500. A count of 0 opens none.
      if (i % static_cast<long>(kBatch) == 0) begin();
      file.working = make(i);
      // The reset comes before store_all, so that bytes no field covers hold a new record's values
      // and not leftovers from an earlier buffer.
      file.buffer = fresh;
      file.store_all();
      file.data_length = static_cast<std::uint16_t>(file.record_length);
      // Only the current batch is undone; earlier batches stay committed. A second run on the same
      // directory is then refused if any were, because the files are no longer empty. The message
      // counts records from 1.
      if (const recman::Status status = calls_.insert(file); status != recman::kOk) {
        calls_.abort_transaction();
        throw std::runtime_error(files_.path(file.name) + ": record " + std::to_string(i + 1) + " refused (" +
                                 status_text(status) + ")");
      }
      if ((i + 1) % static_cast<long>(kBatch) == 0 || i + 1 == count) commit();
    }
  }

 private:
  template <class Record>
  static const std::vector<std::uint8_t>& new_record_of() {
    // Dereferenced without a check: this holds only for record types that are among the five
    // shapes, as the ones passed to add are.
    return shape_of(data::definition_of<Record>())->new_record;
  }

  void open(data::DataFile& file) {
    if (const recman::Status status = calls_.open(file); status != recman::kOk) {
      throw open_failure(files_.path(file.name), status);
    }
    opened_.push_back(&file);
    if (calls_.get_first(file) == recman::kOk) {
      throw std::runtime_error(files_.path(file.name) + " holds records already; generate fills empty files");
    }
  }
  void begin() {
    if (const recman::Status status = calls_.begin_transaction(); status != recman::kOk) {
      throw std::runtime_error("cannot begin a transaction (" + status_text(status) + ")");
    }
  }
  // A failed end is followed by an abort, so that no transaction is left open when the exception
  // reaches the destructor.
  void commit() {
    if (const recman::Status status = calls_.end_transaction(); status != recman::kOk) {
      calls_.abort_transaction();
      throw std::runtime_error("a transaction did not commit (" + status_text(status) + ")");
    }
  }

  // The order of these members matters: the manager takes a store over files_, and calls_ takes
  // the manager. They are built in this order and destroyed in reverse.
  platform::DirectoryFiles files_;
  recman::RecordManager manager_;
  data::DataFiles calls_;
  std::vector<data::DataFile*> opened_;
};

// Accepts a text only if all of it is a number: "", "12x", "+5" and values too large for a long
// fail, and "-5" is parsed but then refused. `count` may have changed even on failure, so use it
// only after true.
bool parse_count(const std::string& text, long& count) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), count);
  return result.ec == std::errc{} && result.ptr == text.data() + text.size() && count >= 0;
}

}  // namespace

int generate_command(const Arguments& arguments) {
  std::ostream& out = std::cout;
  std::ostream& err = std::cerr;
  long items = 0;
  // The argument count is tested first, so arguments[1] is not read when it is absent.
  if (arguments.size() != 2 || !parse_count(arguments[1], items)) {
    err << "usage: invdata generate DIR N   (N items, a whole number from 0 to " << kMostItems << ")\n";
    return 2;
  }
  if (items > kMostItems) {
    err << "invdata generate: at most " << kMostItems << " items\n";
    return 2;
  }
  const std::string& directory = arguments[0];
  try {
    std::filesystem::create_directories(directory);
    platform::DirectoryFiles files(directory);
    // Held until the try block ends, so it covers both making the files and filling them.
    const auto in_use = hold_in_use(files, directory);
    for (const data::CreatedFile& created : data::create_data_files(*open_store(files))) {
      // A file that exists already is accepted here; whether it is empty is checked when Filler
      // opens it. The files must exist by then.
      if (created.status != recman::kOk && created.status != recman::kFileExists) {
        throw std::runtime_error(files.path(created.name) + ": cannot be made (" + status_text(created.status) + ")");
      }
    }
    // 500 items give 5, raised to 6; 50,000 give 500; 2,000,000 give 20,000, cut to 9,999 so that
    // supplier numbers keep four digits. No items means no suppliers, and then no generator that
    // needs one is called.
    const long suppliers = items == 0 ? 0 : std::clamp(items / 100, 6L, 9'999L);
    // Whole division: 57 items give 5 purchases and 5 sales, 9 items give none.
    const long transactions = items / 10;
    Filler filler(directory);
    data::DataFiles& data = filler.data();
    filler.add(data.suppliers, suppliers, generated_supplier);
    // The lambdas here and below pass the same `items` and `suppliers`, which is what makes the
    // items copied into purchases and sales match the stored ones.
    filler.add(data.items, items, [&](long i) { return generated_item(i, suppliers); });
    filler.add(data.purchases, transactions, [&](long i) { return generated_purchase(i, items, suppliers); });
    filler.add(data.sales, transactions, [&](long i) { return generated_sale(i, items, suppliers); });
    out << items << " items, " << suppliers << " suppliers, " << transactions << " purchases and " << transactions
        << " sales added in " << directory << "\n";
    return 0;
  } catch (const platform::Failure& failure) {
    err << "invdata generate: " << failure.what() << " (failure " << failure.code() << ")\n";
  } catch (const std::exception& error) {
    err << "invdata generate: " << error.what() << "\n";
  }
  return 1;
}

}  // namespace inv::invdata
