#include "stock/items.h"

#include "data/saves.h"
#include "stock/confirm.h"

namespace inv::stock {
namespace {

namespace keys = platform::keys;
using data::ItemRecord;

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
    data::saved_or_told(
        session, data::insert_record(session.files, items, data::item_entry(session, data::LedgerKind::kItemAdded)));
  }
  return Next::kItemNumber;
}

Next change_item(data::Session& session) {
  auto& items = session.files.items;
  session.machine.tone(platform::tones::kRecordFoundHz, 0.25);
  const platform::Key key = session.forms.run_form(forms::kMqinvcge);
  if (key == keys::kEsc) return Next::kMenu;
  if (key == keys::kF10) {
    // What the operator changed, onto the item as it is now: the item
    // number and the two sales-to-date figures are not on the form, and
    // figures another station posted meanwhile stay unless changed here.
    data::save_form_changes(session, items, data::item_entry(session, data::LedgerKind::kItemChanged));
  } else if (key == keys::kF4) {
    if (confirm_delete(session, 22, 0.25)) {
      data::saved_or_told(session, data::delete_record(session.files, items,
                                                       data::item_entry(session, data::LedgerKind::kItemDeleted)));
    }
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
    const bool found = session.files.found(session.files.get_equal(session.files.items, number));
    const Next next = found ? change_item(session) : add_item(session, number);
    if (next == Next::kMenu) return;
  }
}

}  // namespace inv::stock
