// The forms' fields bound to the working records, the settings and the plain
// form values, and the starting values each screen's preset gives them.
#include "data/form_bindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program.h"
#include "forms/engine.h"
#include "platform/files.h"
#include "platform/scripted.h"
#include "support/scenario.h"

namespace inv::data {
namespace {

namespace keys = platform::keys;

// A program over a directory holding only the screen images; its buffers
// hold one record of each file as if just read, and its working records and
// plain values something else, so that a field shows where its value came from.
struct Bench {
  // Members are built in the order they are declared below, whatever is written here: the
  // directory, the files over it, the keyboard, then the program that is handed both. Another
  // order would hand the program objects not yet made.
  Bench() : program(backend, files) {
    session().forms.init_form_engine();
    DataFiles& data = session().files;

    // No two numbers in this record are equal, so a field bound to the wrong member shows a wrong
    // figure: the minimum 3 must come out as 3.00 and the on-order quantity 7 as 7.00.
    data.items.working = ItemRecord{.item_no = "A-100",
                                    .description = "WIDGET",
                                    .unit = "EA",
                                    .location = "BIN 4",
                                    .price = 9.875,
                                    .unit_cost = 2.345,
                                    .minimum = 3,
                                    .period_purchases_qty = 1.5,
                                    .period_purchases_cost = 2.25,
                                    .period_sales_qty = 4,
                                    .period_sales_amount = 5.5,
                                    .supplier_1 = "S1",
                                    .supplier_2 = "S2",
                                    .supplier_3 = "S3",
                                    .on_hand = 12.5,
                                    .period_cost_of_sales = 6.25,
                                    .on_order = 7,
                                    .last_cost = 3.75,
                                    .to_date_sales_qty = 8,
                                    .to_date_sales_amount = 9.5};
    // store_all() packs the working record into the file's buffer. It must run before the working
    // record is overwritten below, or the buffer would hold OLD and 99 as well.
    data.items.store_all();
    data.sales.working = SaleRecord{"B-200", 2.5, 4.125, "INV 7", "SALE DESC", "BX"};
    data.sales.store_all();
    data.purchases.working = PurchaseRecord{"C-300", 3.5, 1.5, "PO 9", "PUR DESC", "CS"};
    data.purchases.store_all();
    data.suppliers.working =
        SupplierRecord{"S-1", "ACME", "1 MAIN ST", "SPRINGFIELD IL 62701", "(217)555-0100", "NET 30"};
    data.suppliers.store_all();

    // The number typed for a new item or supplier stands in the working record.
    data.items.working = ItemRecord{"TYPED-1", "OLD", "XX",  "OLD", 99, 99, 99, 99, 99, 99,
                                    99,        "OLD", "OLD", "OLD", 99, 99, 99, 99, 99, 99};
    data.sales.working = SaleRecord{"OLD", 99, 99, "OLD", "OLD", "OLD"};
    data.purchases.working = PurchaseRecord{"OLD", 99, 99, "OLD", "OLD", "OLD"};
    data.suppliers.working = SupplierRecord{"S-9", "OLD", "OLD", "OLD", "OLD", "OLD"};

    session().settings.price_2_factor = 1.25;
    session().settings.price_3_factor = 0.75;
    session().settings.tax_rate = 0.065;
    // With nonzero numbers and OLD standing here, a menu that shows 0 must have been preset, not
    // merely left alone.
    session().values = FormValues{5, 6, "OLD", 4};
  }
  Session& session() { return program.session(); }

  test::WorkDir dir{{.data_files = false, .screens = true, .settings = false}};
  platform::DirectoryFiles files{dir.path()};
  test::Keyboard backend;
  app::Program program;
};

// A value as its field shows it: numbers right-aligned, texts left-aligned.
std::string in_field(const std::string& value, const forms::FieldDef& def) {
  // The value must not be longer than its field, as the subtraction is unsigned and would wrap to
  // a huge pad. In a field of length 8, 2.50 gets four spaces: before it for a number type, after
  // it for a text.
  const auto pad = static_cast<std::size_t>(def.length) - value.size();
  return forms::is_number_type(def.type) ? std::string(pad, ' ') + value : value + std::string(pad, ' ');
}

TEST(FormBindings, EveryFieldShowsItsPresetValueWhenTheFormIsEntered) {
  // TYPED-1 and S-9 come from the working records, A-100, B-200, C-300 and S-1 from the buffers;
  // OLD in a field would mean a stale working value. The kSalins and kPurins screens mix sources:
  // 12.50 on hand from the item buffer, then zeros for the new transaction.
  const struct {
    int screen;
    std::vector<std::string> shown;  // field 1 first
  } cases[] = {
      {forms::kMqinvins,
       {"TYPED-1", "", "", "0.00", "0.000", "0.000", "", "0.00", "0.00", "", "", "", "0.00", "0.00", "0.00", "0.00",
        "0.00", "0.00"}},
      {forms::kMqinvcge,
       {"A-100", "WIDGET", "EA", "12.50", "2.345", "9.875", "BIN 4", "3.00", "7.00", "S1", "S2", "S3", "1.50", "2.25",
        "3.75", "4.00", "5.50", "6.25"}},
      {forms::kInvmain, {"0"}},
      {forms::kInvmenu, {"0"}},
      {forms::kInvitem, {""}},
      {forms::kPurmenu, {"0"}},
      {forms::kSalmenu, {"0"}},
      {forms::kSalins, {"A-100", "12.50", "WIDGET", "EA", "0.00", "0.000", ""}},
      {forms::kSalcge, {"B-200", "SALE DESC", "BX", "2.50", "4.125", "INV 7"}},
      {forms::kPurins, {"A-100", "12.50", "WIDGET", "EA", "0.00", "0.000", ""}},
      {forms::kPurcge, {"C-300", "PUR DESC", "CS", "3.50", "1.500", "PO 9"}},
      {forms::kInvonrd, {"A-100", "WIDGET", "EA", "7.00", "0.00"}},
      {forms::kInvprcg, {"A-100", "WIDGET", "EA", "9.875", "9.875"}},
      {forms::kInvpcnt, {"1.250", "0.750"}},
      {forms::kInvptax, {"0.065"}},
      {forms::kSalhist, {"A-100", "WIDGET", "EA", "8.00", "9.50"}},
      {forms::kSuplins, {"S-9", "", "", "", "(000)000-0000", ""}},
      {forms::kSuplcge, {"S-1", "ACME", "1 MAIN ST", "SPRINGFIELD IL 62701", "(217)555-0100", "NET 30"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(forms::catalogue(c.screen).name);
    // Presets write into the working records and values, so each screen gets a new bench;
    // otherwise a later one could show what an earlier one had set.
    Bench bench;
    // Esc, the one key queued, ends the form with nothing typed, so the presets stay on the
    // screen. A key left unread would itself fail the test when the keyboard is dropped.
    bench.backend.press(keys::kEsc);
    bench.session().forms.run_form(c.screen);
    const auto defs = data::screen_fields(c.screen);
    ASSERT_EQ(defs.size(), c.shown.size());
    for (std::size_t i = 0; i < defs.size(); ++i) {
      SCOPED_TRACE(i + 1);
      EXPECT_EQ(test::screen_text(bench.session().video(), defs[i].row, defs[i].column, defs[i].length),
                in_field(c.shown[i], defs[i]));
    }
  }
}

// A text preset to one space is not empty: a required field that the
// cursor never reaches passes the final validation.
TEST(FormBindings, TextsStartAsOneSpace) {
  Bench bench;
  forms::FormEngine& forms = bench.session().forms;
  DataFiles& data = bench.session().files;
  const std::string space = " ";

  // preset_form() is called without running the form, so no keys are needed. The working record is
  // inspected instead of the screen, where padding makes one space look the same as no text.
  forms.preset_form(forms::kMqinvins);
  const ItemRecord& item = data.items.working;
  for (const std::string* text :
       {&item.description, &item.unit, &item.location, &item.supplier_1, &item.supplier_2, &item.supplier_3}) {
    EXPECT_EQ(*text, space);
  }
  EXPECT_EQ(item.item_no, "TYPED-1");
  // Both to-date figures stood at 99 in the bench, so zero here shows that the preset cleared them
  // and a new item does not inherit the sales of the record before it.
  EXPECT_EQ(item.to_date_sales_qty, 0);
  EXPECT_EQ(item.to_date_sales_amount, 0);

  forms.preset_form(forms::kInvitem);
  EXPECT_EQ(bench.session().values.item_number_typed, space);
  forms.preset_form(forms::kSalins);
  EXPECT_EQ(data.sales.working.reference, space);
  forms.preset_form(forms::kPurins);
  EXPECT_EQ(data.purchases.working.reference, space);
  forms.preset_form(forms::kSuplins);
  const SupplierRecord& supplier = data.suppliers.working;
  for (const std::string* text : {&supplier.name, &supplier.address, &supplier.city_state_zip, &supplier.comments}) {
    EXPECT_EQ(*text, space);
  }
}

// Screens 3, 6 and 7 edit one menu choice; the inventory menu has its own.
TEST(FormBindings, MenuChoices) {
  Bench bench;
  Session& session = bench.session();
  const struct {
    int screen;
    const std::int16_t* bound;
  } cases[] = {{forms::kInvmain, &session.values.menu_choice},
               {forms::kPurmenu, &session.values.menu_choice},
               {forms::kSalmenu, &session.values.menu_choice},
               {forms::kInvmenu, &session.values.inventory_menu_choice}};
  // The number typed goes up from 1 to 4 with the cases, so a choice left over from the screen
  // before cannot pass for the one typed now.
  std::int16_t typed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(forms::catalogue(c.screen).name);
    session.values.menu_choice = 0;
    session.values.inventory_menu_choice = 0;
    bench.backend.type(std::to_string(typed));
    bench.backend.press(keys::kEnter);
    session.forms.run_form(c.screen);
    EXPECT_EQ(*c.bound, typed);
    // With both choices cleared beforehand, the sum equals the number typed only if the other
    // choice stayed 0. For kSalmenu, 3 in both would make 6 and fail.
    EXPECT_EQ(session.values.menu_choice + session.values.inventory_menu_choice, typed);
    ++typed;
  }
}

}  // namespace
}  // namespace inv::data
