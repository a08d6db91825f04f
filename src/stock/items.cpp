#include "stock/items.h"

#include "stock/confirm.h"

namespace inv::stock {
namespace {

namespace keys = platform::keys;
using data::ItemRecord;

// A changed item keeps its item number and its two sales-to-date figures;
// everything else on the form is written back.
void store_form_fields(data::RecordFile<ItemRecord>& items) {
  for (auto member : {&ItemRecord::description, &ItemRecord::unit, &ItemRecord::location, &ItemRecord::supplier_1,
                      &ItemRecord::supplier_2, &ItemRecord::supplier_3}) {
    items.store(member);
  }
  for (auto member :
       {&ItemRecord::on_hand, &ItemRecord::unit_cost, &ItemRecord::price, &ItemRecord::minimum, &ItemRecord::on_order,
        &ItemRecord::period_purchases_qty, &ItemRecord::period_purchases_cost, &ItemRecord::last_cost,
        &ItemRecord::period_sales_qty, &ItemRecord::period_sales_amount, &ItemRecord::period_cost_of_sales}) {
    items.store(member);
  }
}

enum class Next { kItemNumber, kMenu };

Next add_item(data::Session& session, const std::string& number) {
  auto& items = session.files.items;
  items.working.item_no = number;
  const platform::Key key = session.forms.run_form(forms::kMqinvins);
  if (key == keys::kEsc) return Next::kMenu;
  // Only F10 saves: leaving the last field with Enter is not a save here.
  if (key == keys::kF10) {
    items.working.to_date_sales_qty = 0;
    items.working.to_date_sales_amount = 0;
    items.store_all();
    session.files.insert(items);
  }
  return Next::kItemNumber;
}

Next change_item(data::Session& session) {
  auto& items = session.files.items;
  session.machine.tone(platform::tones::kRecordFoundHz, 0.25);
  const platform::Key key = session.forms.run_form(forms::kMqinvcge);
  if (key == keys::kEsc) return Next::kMenu;
  if (key == keys::kF10) {
    store_form_fields(items);
    session.files.update(items);
  } else if (key == keys::kF4) {
    if (confirm_delete(session, 22, 0.25)) session.files.remove(items);
  }
  return Next::kItemNumber;
}

}  // namespace

void item_entries(data::Session& session) {
  for (;;) {
    const platform::Key key = session.forms.run_form(forms::kInvitem);
    if (key == keys::kEsc || key == keys::kF8) return;
    // The picture has already turned the number into capitals.
    const std::string number = session.values.item_number_typed;
    const bool found = session.files.get_equal(session.files.items, number) == 0;
    const Next next = found ? change_item(session) : add_item(session, number);
    if (next == Next::kMenu) return;
  }
}

}  // namespace inv::stock
