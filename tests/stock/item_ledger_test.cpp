// The ledger entries of item entries and of the price, on-order and
// sales-to-date screens: one entry for each save that changed the item,
// holding the item as it was read again and as it was written, so that the
// fields it changed are exactly those the operator changed; none for a save
// that changed nothing or for a form left without saving.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/scenario.h"

namespace inv::test {
namespace {

using data::ItemRecord;
using platform::Key;

ItemRecord stored_item() {
  ItemRecord record = item("AB1", "HEX BOLTS");
  record.unit = "BOX";
  record.price = 4.5;
  record.unit_cost = 2.25;
  record.on_hand = 40;
  record.on_order = 20;
  record.to_date_sales_qty = 30;
  record.to_date_sales_amount = 150.25;
  return record;
}

// The names of the item fields whose bytes differ between two images, in
// the order of the record.
std::vector<std::string> changed_fields(const ItemRecord& before, const ItemRecord& after) {
  const std::string was = item_bytes(before), now = item_bytes(after);
  std::vector<std::string> names;
  for (const auto& field : data::Layout<ItemRecord>::fields()) {
    if (was.compare(field.offset, field.width, now, field.offset, field.width) != 0) names.emplace_back(field.name);
  }
  return names;
}

struct Case {
  const char* name;
  std::function<void(Scenario&)> keys;  // from the main menu; the script then runs out
  const char* kind;                     // of the one entry, or none
  std::vector<std::string> changed;     // the fields it changed
  double quantity = 0;
};

const Case kCases[] = {
    {"an item added",
     [](Scenario& s) { s.enter("3").enter("1").enter("N1").type("NUTS").press(keys::kF10); },
     "ITEM ADDED",
     {"item_no", "description"}},
    // Description and unit passed; on hand 12 and unit cost 3 typed.
    {"an item changed",
     [](Scenario& s) {
       s.enter("3").enter("1").enter("AB1").press(keys::kEnter).press(keys::kEnter).type("12").press(keys::kEnter);
       s.type("3").press(keys::kF10);
     },
     "ITEM CHANGED",
     {"unit_cost", "on_hand"}},
    {"an item saved as it was",
     [](Scenario& s) { s.enter("3").enter("1").enter("AB1").press(keys::kF10); },
     nullptr,
     {}},
    {"an item left with Esc",
     [](Scenario& s) { s.enter("3").enter("1").enter("AB1").type("OTHER").press(keys::kEsc); },
     nullptr,
     {}},
    {"an item deleted",
     [](Scenario& s) { s.enter("3").enter("1").enter("AB1").press(keys::kF4).press(Key("y")); },
     "ITEM DELETED",
     {"item_no", "description", "unit", "price", "unit_cost", "on_hand", "on_order", "to_date_sales_qty",
      "to_date_sales_amount"}},
    {"a price change",
     [](Scenario& s) { s.enter("3").enter("2").enter("AB1").type("9.25").press(keys::kF10); },
     "PRICE",
     {"price"}},
    {"an on-order entry", [](Scenario& s) { s.enter("5").enter("AB1").enter("5"); }, "ON ORDER", {"on_order"}, 5},
    {"a sales-to-date change",
     [](Scenario& s) { s.enter("3").enter("4").enter("AB1").enter("41").type("612.75").press(keys::kF10); },
     "SALES TO DATE",
     {"to_date_sales_qty", "to_date_sales_amount"}},
};

TEST(ItemLedger, EachSaveThatChangesAnItemLeavesOneEntryOfWhatItChanged) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    insert_records<ItemRecord>(dir, {stored_item()});
    const std::string before = read_raw_records(dir, "MQINVMAS.DAT").at(0);
    Scenario scenario(dir);
    c.keys(scenario);
    scenario.run();
    const std::vector<data::LedgerRecord> entries = ledger_entries(dir);
    if (c.kind == nullptr) {
      EXPECT_TRUE(entries.empty());
      continue;
    }
    ASSERT_EQ(entries.size(), 1u);
    const data::LedgerRecord& entry = entries[0];
    EXPECT_EQ(entry.kind, data::fit(c.kind, 16));
    EXPECT_EQ(entry.quantity, c.quantity);
    EXPECT_EQ(entry.date, "12-20-2026");
    EXPECT_EQ(entry.user, data::fit("operator", 16));
    EXPECT_EQ(changed_fields(entry.before, entry.after), c.changed);
    // The images are the item as it was and as it is, or no item.
    const auto items = read_raw_records(dir, "MQINVMAS.DAT");
    const std::string added = items.size() == 2 ? items[1] : "";
    const bool adds = std::strcmp(c.kind, "ITEM ADDED") == 0, deletes = std::strcmp(c.kind, "ITEM DELETED") == 0;
    EXPECT_EQ(entry.item_no, data::fit(adds ? "N1" : "AB1", 12));
    EXPECT_EQ(item_bytes(entry.before), adds ? item_bytes({}) : before);
    EXPECT_EQ(item_bytes(entry.after), adds ? added : deletes ? item_bytes({}) : items.at(0));
  }
}

}  // namespace
}  // namespace inv::test
