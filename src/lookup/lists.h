// The lists F1 opens on the fields that take an item number (item entries,
// price, on-order and sales-to-date changes, purchase and sale entry and
// changes, the item range of the reports) or a supplier number (supplier
// entries, the three suppliers of an item): items show their number,
// description, unit, on hand and price; suppliers their number, name, city
// and phone. The number chosen goes into the field as if typed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data/session.h"
#include "forms/engine.h"
#include "ui/ui.h"

namespace inv::lookup {

// The list of items (suppliers), starting at the first number at or after
// what the field shows. Returns the number chosen, its whole width, or
// nothing when the list was left with Esc; the screen is as it was.
std::optional<std::string> choose_item(data::Session& session, std::string_view shown);
std::optional<std::string> choose_supplier(data::Session& session, std::string_view shown);

// How a number chosen goes into a prompt field: up to its last character
// that is not a blank, where the number typed is filled out with blanks to
// be looked up; or its whole width, where the number typed is compared as
// it stands with the stored ones (the item range, whose last number must
// take in the item chosen).
enum class Entry { kUpToBlanks, kWholeWidth };

// What F1 offers in a prompt field for an item or a supplier number.
ui::FieldList item_list(data::Session& session, Entry entry = Entry::kUpToBlanks);
ui::FieldList supplier_list(data::Session& session);

// The opener the form engine is handed for the fields that offer a list.
forms::ListOpener form_lists(data::Session& session);

}  // namespace inv::lookup
