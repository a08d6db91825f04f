/*
 * Describes the screens as data: where the fields stand, which value a field edits and what that
 * value starts from. Templates on member pointers make plain functions that find an address, or
 * set a value, in the FormTargets given at run time, so the tables hold no addresses themselves.
 * build_tables lists the screens in number order; tables builds them once, on first use, and
 * checks that order, because the public lookups turn a screen number straight into an index.
 * Presets that copy from a data file need its record to have been read first.
 */
#include "data/screens.h"

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace inv::data {
namespace {

using forms::FieldDef;
using namespace platform::colors;

// --- Field definitions ------------------------------------------------------

enum Access { kEntered, kShown };
enum Need { kOptional, kRequired };

FieldDef text(int fg, int bg, int row, int column, std::string picture, Access access = kEntered,
              Need need = kOptional) {
  // The picture sets the length, one position per character: kPhone gives 13. It is measured
  // before the move on the next line, which may leave the string empty.
  const int length = static_cast<int>(picture.size());
  return FieldDef{fg, bg, row, column, 'S', std::move(picture), length, "", access == kShown, need == kRequired};
}

// Built as a text field whose type is then replaced. The default 'B' goes with values such as the
// double quantity_to_add; the menus pass 'I' for their std::int16_t choices.
FieldDef number(int fg, int bg, int row, int column, std::string picture, Access access = kEntered,
                Need need = kOptional, char type = 'B') {
  FieldDef def = text(fg, bg, row, column, std::move(picture), access, need);
  def.type = type;
  return def;
}

// A field F1 offers a list in.
FieldDef offering(forms::OfferedList list, FieldDef def) {
  def.offers = list;
  return def;
}
constexpr auto kItemNumbers = forms::OfferedList::kItemNumbers;
constexpr auto kSupplierNumbers = forms::OfferedList::kSupplierNumbers;

FieldDef menu_choice(int row, int column) {
  return number(kBlack, kWhite, row, column, "##", kEntered, kRequired, 'I');
}

// The count must not be negative: the cast would turn it into a huge length and the string
// constructor would throw.
std::string xs(int count) { return std::string(static_cast<std::size_t>(count), 'X'); }
std::string capitals(int count) { return std::string(static_cast<std::size_t>(count), '!'); }

// The tables copy these pictures when they are first built, so that first call must not come from
// a static initialiser in another source file, which could run before these strings exist.
const std::string kQty = "#######.##";
const std::string kCost = "######.###";
const std::string kAmount = "########.##";
// Three decimals hold a tax rate kept as a fraction, such as 0.065, and the two places before the
// point leave room for one typed as a percentage, such as 6.5.
const std::string kFactor = "##.###";
const std::string kPhone = "(XXX)XXX-XXXX";

// --- Bindings ---------------------------------------------------------------

template <auto file>
using RecordOf = std::remove_reference_t<decltype((std::declval<DataFiles&>().*file).working)>;

// A field of the working record of a data file.
template <auto file, auto member>
forms::BoundItem working(FormTargets& targets) {
  // The address lies inside the working record itself, so a value written through it changes that
  // record with no copying back. The file and member are template arguments, not captures, which
  // lets each instance fit the plain function pointer in ScreenField.
  return &((targets.files.*file).working.*member);
}
template <auto member>
constexpr auto item = working<&DataFiles::items, member>;
template <auto member>
constexpr auto supplier = working<&DataFiles::suppliers, member>;

template <auto member>
forms::BoundItem setting(FormTargets& targets) {
  // This is the live setting, not a copy. That is why the tax-rate and price-factor screens keep
  // the earlier values and put them back when the operator leaves without saving.
  return &(targets.settings.*member);
}
template <auto member>
forms::BoundItem value(FormTargets& targets) {
  return &(targets.values.*member);
}

// --- Presets ----------------------------------------------------------------

const std::string kOneSpace = " ";

// Fills the preset slot where the current values are the starting values, so a table's preset can
// be called without a null test.
void nothing(FormTargets&) {}

// The record as read.
template <auto file>
void stored(FormTargets& targets) {
  auto& record_file = targets.files.*file;
  // The whole working record is replaced, so nothing typed into it for an earlier record survives.
  record_file.working = record_file.record();
}

template <auto member>
void zero(FormTargets& targets) {
  targets.values.*member = 0;
}

// Only the fields the form shows, from the item as read.
template <auto... members>
void from_stored_item(FormTargets& targets) {
  // The record is fetched once, then the fold assigns the listed members one by one. Members not
  // listed keep what the working record already held, so afterwards it is not a full copy of the
  // item.
  const ItemRecord stored = targets.files.items.record();
  ((targets.files.items.working.*members = stored.*members), ...);
}

// The item number is the one the operator typed; everything else starts
// empty, the texts as one space.
void new_item(FormTargets& targets) {
  ItemRecord& item = targets.files.items.working;
  // Copied out first, because the reset on the next line clears the number along with everything
  // else.
  std::string number = item.item_no;
  item = ItemRecord{};
  item.item_no = number;
  // The list needs one common member-pointer type, so only members of the same type can join it. A
  // text member left out starts with ItemRecord's own default instead of a space.
  for (auto member : {&ItemRecord::description, &ItemRecord::unit, &ItemRecord::location, &ItemRecord::supplier_1,
                      &ItemRecord::supplier_2, &ItemRecord::supplier_3}) {
    item.*member = kOneSpace;
  }
}

void new_supplier(FormTargets& targets) {
  SupplierRecord& supplier = targets.files.suppliers.working;
  std::string number = supplier.supplier_no;
  // The values are given by position, so their order has to follow SupplierRecord's. The phone
  // starts as zeros already in the 13-character shape of kPhone.
  supplier = SupplierRecord{number, kOneSpace, kOneSpace, kOneSpace, "(000)000-0000", kOneSpace};
}

// A new sale or purchase of the item read: its number, description and
// unit, with the item's stock beside them.
template <auto file, auto unit_value>
void new_transaction(FormTargets& targets) {
  const ItemRecord stored = targets.files.items.record();
  // Only the members assigned below are set; any other member of the transaction keeps its earlier
  // value.
  auto& transaction = (targets.files.*file).working;
  transaction.item_no = stored.item_no;
  transaction.description = stored.description;
  transaction.unit = stored.unit;
  // The stock goes into the item's working record, not the transaction, because the entry form
  // binds its on-hand field there.
  targets.files.items.working.on_hand = stored.on_hand;
  transaction.quantity = 0;
  transaction.*unit_value = 0;
  transaction.reference = kOneSpace;
}

void on_order_entry(FormTargets& targets) {
  from_stored_item<&ItemRecord::item_no, &ItemRecord::description, &ItemRecord::unit, &ItemRecord::on_order>(targets);
  // Cleared on each entry, so that a quantity typed for an earlier item is not offered again.
  targets.values.quantity_to_add = 0;
}

// --- The screens -------------------------------------------------------------

// The item forms differ only in the colours of their first and last rows.
std::vector<ScreenField> item_fields(int period_bg) {
  // The list order is the field order. period_bg colours the six fields on rows 17 to 21; the item
  // number is shown only, and the description is the one required field.
  return {{text(kBlack, kCyan, 4, 39, xs(12), kShown), item<&ItemRecord::item_no>},
          {text(kBlack, kWhite, 6, 16, capitals(25), kEntered, kRequired), item<&ItemRecord::description>},
          {text(kBlack, kWhite, 6, 50, xs(3)), item<&ItemRecord::unit>},
          {number(kBlack, kWhite, 8, 16, kQty), item<&ItemRecord::on_hand>},
          {number(kBlack, kWhite, 8, 43, kCost), item<&ItemRecord::unit_cost>},
          {number(kBlack, kWhite, 8, 68, kCost), item<&ItemRecord::price>},
          {text(kBlack, kWhite, 10, 16, xs(15)), item<&ItemRecord::location>},
          {number(kBlack, kWhite, 10, 43, kQty), item<&ItemRecord::minimum>},
          {number(kBlack, kWhite, 10, 68, kQty), item<&ItemRecord::on_order>},
          {offering(kSupplierNumbers, text(kBlack, kWhite, 12, 23, xs(5))), item<&ItemRecord::supplier_1>},
          {offering(kSupplierNumbers, text(kBlack, kWhite, 12, 43, xs(5))), item<&ItemRecord::supplier_2>},
          {offering(kSupplierNumbers, text(kBlack, kWhite, 12, 68, xs(5))), item<&ItemRecord::supplier_3>},
          {number(kBlack, period_bg, 17, 26, kQty), item<&ItemRecord::period_purchases_qty>},
          {number(kBlack, period_bg, 17, 67, kAmount), item<&ItemRecord::period_purchases_cost>},
          {number(kBlack, period_bg, 18, 68, kQty), item<&ItemRecord::last_cost>},
          {number(kBlack, period_bg, 20, 26, kQty), item<&ItemRecord::period_sales_qty>},
          {number(kBlack, period_bg, 20, 67, kAmount), item<&ItemRecord::period_sales_amount>},
          {number(kBlack, period_bg, 21, 67, kAmount), item<&ItemRecord::period_cost_of_sales>}};
}

// A menu: its choice, starting at 0.
template <auto choice>
ScreenTable menu(forms::Screen screen, int row, int column) {
  // One member pointer serves both the binding and the preset, so the value that is zeroed is the
  // one the field edits.
  return {screen, {{menu_choice(row, column), value<choice>}}, zero<choice>};
}

// The sales and purchases entry forms differ in the colour of what they
// show and in the record they fill.
template <auto file, auto unit_value>
std::vector<ScreenField> entry_fields(int shown_bg) {
  using Record = RecordOf<file>;
  // The on-hand field alone comes from the item; the others belong to the transaction. The price
  // or cost is required here, while change_fields leaves it optional.
  return {{text(kBlack, shown_bg, 9, 24, xs(12), kShown), working<file, &Record::item_no>},
          {number(kBlack, shown_bg, 9, 48, kAmount, kShown), item<&ItemRecord::on_hand>},
          {text(kBlack, shown_bg, 12, 20, xs(25), kShown), working<file, &Record::description>},
          {text(kBlack, shown_bg, 12, 55, xs(3), kShown), working<file, &Record::unit>},
          {number(kBlack, kWhite, 17, 49, kQty), working<file, &Record::quantity>},
          {number(kBlack, kWhite, 18, 49, kCost, kEntered, kRequired), working<file, unit_value>},
          {text(kBlack, kWhite, 19, 39, xs(20)), working<file, &Record::reference>}};
}

// The change forms likewise, in the colour of what they show.
template <auto file, auto unit_value>
std::vector<ScreenField> change_fields(int shown_fg) {
  using Record = RecordOf<file>;
  // Six fields against the entry form's seven: the stock is not shown, so the stored preset need
  // not touch the item's working record.
  return {{text(shown_fg, kBlack, 9, 24, xs(12), kShown), working<file, &Record::item_no>},
          {text(shown_fg, kBlack, 12, 20, xs(25), kShown), working<file, &Record::description>},
          {text(shown_fg, kBlack, 12, 55, xs(3), kShown), working<file, &Record::unit>},
          {number(kBlack, kWhite, 17, 49, kQty), working<file, &Record::quantity>},
          {number(kBlack, kWhite, 18, 49, kCost), working<file, unit_value>},
          {text(kBlack, kWhite, 19, 39, xs(20)), working<file, &Record::reference>}};
}

std::vector<ScreenField> supplier_fields(int number_bg, int entry_bg) {
  return {{text(kBlack, number_bg, 7, 43, xs(5), kShown), supplier<&SupplierRecord::supplier_no>},
          {text(kBlack, entry_bg, 11, 30, xs(30), kEntered, kRequired), supplier<&SupplierRecord::name>},
          {text(kBlack, entry_bg, 13, 30, xs(30)), supplier<&SupplierRecord::address>},
          {text(kBlack, entry_bg, 15, 30, xs(40)), supplier<&SupplierRecord::city_state_zip>},
          {text(kBlack, entry_bg, 17, 30, kPhone), supplier<&SupplierRecord::phone>},
          {text(kBlack, entry_bg, 19, 30, xs(20)), supplier<&SupplierRecord::comments>}};
}

// A file and its unit value must be used as a pair: a SaleRecord member applied to the purchases
// record does not compile.
constexpr auto kSales = &DataFiles::sales;
constexpr auto kPurchases = &DataFiles::purchases;
constexpr auto kSalePrice = &SaleRecord::unit_price;
constexpr auto kPurchaseCost = &PurchaseRecord::unit_cost;

// A new screen goes at the position its number gives it, and tables refuses a list that is out of
// order.
std::vector<ScreenTable> build_tables() {
  return {
      {forms::kMqinvins, item_fields(kGreen), new_item},
      {forms::kMqinvcge, item_fields(kWhite), stored<&DataFiles::items>},
      menu<&FormValues::menu_choice>(forms::kInvmain, 20, 42),
      menu<&FormValues::inventory_menu_choice>(forms::kInvmenu, 21, 41),
      {forms::kInvitem,
       {{offering(kItemNumbers, text(kBlack, kWhite, 12, 43, capitals(12), kEntered, kRequired)),
         value<&FormValues::item_number_typed>}},
       [](FormTargets& targets) { targets.values.item_number_typed = kOneSpace; }},
      menu<&FormValues::menu_choice>(forms::kPurmenu, 18, 42),
      menu<&FormValues::menu_choice>(forms::kSalmenu, 19, 44),
      {forms::kSalins, entry_fields<kSales, kSalePrice>(kGreen), new_transaction<kSales, kSalePrice>},
      {forms::kSalcge, change_fields<kSales, kSalePrice>(kGreen), stored<kSales>},
      {forms::kPurins, entry_fields<kPurchases, kPurchaseCost>(kBrown), new_transaction<kPurchases, kPurchaseCost>},
      {forms::kPurcge, change_fields<kPurchases, kPurchaseCost>(kCyan), stored<kPurchases>},
      {forms::kInvonrd,
       {{text(kBlack, kCyan, 10, 41, xs(12), kShown), item<&ItemRecord::item_no>},
        {text(kBlack, kCyan, 13, 21, xs(25), kShown), item<&ItemRecord::description>},
        {text(kBlack, kCyan, 13, 54, xs(3), kShown), item<&ItemRecord::unit>},
        {number(kBlack, kCyan, 15, 47, kQty, kShown), item<&ItemRecord::on_order>},
        {number(kBlack, kWhite, 18, 47, kQty), value<&FormValues::quantity_to_add>}},
       on_order_entry},
      // Fields 4 and 5 are both the price: the old one stays on row 15 while
      // the new one is typed on row 17.
      {forms::kInvprcg,
       {{text(kCyan, kBlack, 9, 39, xs(12), kShown), item<&ItemRecord::item_no>},
        {text(kCyan, kBlack, 12, 24, xs(25), kShown), item<&ItemRecord::description>},
        {text(kCyan, kBlack, 12, 52, xs(3), kShown), item<&ItemRecord::unit>},
        {number(kBlack, kCyan, 15, 45, kCost, kShown), item<&ItemRecord::price>},
        {number(kBlack, kWhite, 17, 45, kCost), item<&ItemRecord::price>}},
       from_stored_item<&ItemRecord::item_no, &ItemRecord::description, &ItemRecord::unit, &ItemRecord::price>},
      // The settings screens start from the values in force.
      {forms::kInvpcnt,
       {{number(kBlack, kWhite, 13, 43, kFactor), setting<&Settings::price_2_factor>},
        {number(kBlack, kWhite, 15, 43, kFactor), setting<&Settings::price_3_factor>}},
       nothing},
      {forms::kInvptax, {{number(kBlack, kWhite, 14, 43, kFactor), setting<&Settings::tax_rate>}}, nothing},
      {forms::kSalhist,
       {{text(kBlack, kGreen, 9, 38, xs(12), kShown), item<&ItemRecord::item_no>},
        {text(kBlack, kGreen, 12, 24, xs(25), kShown), item<&ItemRecord::description>},
        {text(kBlack, kGreen, 12, 52, xs(3), kShown), item<&ItemRecord::unit>},
        {number(kBlack, kWhite, 15, 44, kAmount), item<&ItemRecord::to_date_sales_qty>},
        {number(kBlack, kWhite, 17, 43, "#########.##"), item<&ItemRecord::to_date_sales_amount>}},
       from_stored_item<&ItemRecord::item_no, &ItemRecord::description, &ItemRecord::unit,
                        &ItemRecord::to_date_sales_qty, &ItemRecord::to_date_sales_amount>},
      {forms::kSuplins, supplier_fields(kGreen, kWhite), new_supplier},
      {forms::kSuplcge, supplier_fields(kCyan, kBrown), stored<&DataFiles::suppliers>},
  };
}

// The definitions are copied out of the screens into one unbroken run, because in a ScreenField
// each one sits beside its binding and a span of definitions could not skip over that. With 18
// fields on each of the first two screens, first begins 0, 18, 36, 37.
struct Tables {
  std::vector<ScreenTable> screens;  // screen 1 first
  std::vector<FieldDef> definitions;
  std::vector<std::size_t> first;  // of each screen's definitions
};

const Tables& tables() {
  // Initialised by the first call, even when several threads arrive together. If the check below
  // throws, nothing is kept and the next call builds again.
  static const Tables built = [] {
    Tables t{build_tables(), {}, {}};
    for (std::size_t i = 0; i < t.screens.size(); ++i) {
      if (t.screens[i].screen != static_cast<int>(i) + forms::kFirstScreen) {
        throw std::logic_error("the screen tables are out of order at " + std::to_string(i));
      }
      // Noted before this screen's definitions are added, so it is the index of its field 1.
      t.first.push_back(t.definitions.size());
      for (const ScreenField& field : t.screens[i].fields) t.definitions.push_back(field.def);
    }
    return t;
  }();
  return built;
}

}  // namespace

const ScreenTable& screen_table(int screen) {
  // Tested before the subtraction below, where a number under the first screen would wrap to a
  // huge index.
  if (screen < forms::kFirstScreen || screen > forms::kLastScreen) {
    throw std::out_of_range("no screen " + std::to_string(screen));
  }
  return tables().screens[static_cast<std::size_t>(screen - forms::kFirstScreen)];
}

std::span<const FieldDef> screen_fields(int screen) {
  // Answers an unknown screen with an empty span, where screen_table throws.
  if (screen < forms::kFirstScreen || screen > forms::kLastScreen) return {};
  const Tables& t = tables();
  const auto index = static_cast<std::size_t>(screen - forms::kFirstScreen);
  // For screen 2 this is 18 definitions from index 18, that is 18 to 35. The span stays valid
  // because the tables are never changed once built.
  return std::span<const FieldDef>(t.definitions).subspan(t.first[index], t.screens[index].fields.size());
}

std::span<const FieldDef> all_field_definitions() { return tables().definitions; }

}  // namespace inv::data
