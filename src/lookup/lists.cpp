/*
 * Offers the item and supplier lists to the rest of the program, either run at once or wrapped as
 * callbacks for prompt fields and the form engine. Two constant kinds tell run_list which file to
 * walk, how to treat case and how to build a row. The callbacks hold the session by reference, so
 * it must outlive them. A chosen number travels at its whole width, and only the prompt callbacks
 * cut its trailing blanks.
 */
#include "lookup/lists.h"

#include "data/records.h"
#include "forms/formatting.h"
#include "lookup/list_window.h"

namespace inv::lookup {
namespace {

// A number as its field on the item forms shows it.
std::string shown_number(double value, const std::string& picture) {
  // The width is the picture's own length, 11 for "########.##", so a changed picture moves the
  // columns after it.
  return forms::format_number(forms::number_to_text(value), picture, static_cast<int>(picture.size()));
}

std::string item_row(RecordBytes bytes) {
  const data::ItemRecord item = data::decode<data::ItemRecord>(bytes);
  return item.item_no + "  " + item.description + "  " + item.unit + "  " + shown_number(item.on_hand, "########.##") +
         "  " + shown_number(item.price, "######.###");
}

// Only the city is fitted here: 20 characters and two blanks bring the phone under its heading, 22
// columns after "City".
std::string supplier_row(RecordBytes bytes) {
  const data::SupplierRecord supplier = data::decode<data::SupplierRecord>(bytes);
  return supplier.supplier_no + "  " + supplier.name + "  " + data::fit(supplier.city_state_zip, 20) + "  " +
         supplier.phone;
}

const ListKind kItems{
    .title = "ITEMS",
    .headings = "Item No.      Description                Unit     On Hand       Price",
    .file = [](data::DataFiles& files) -> data::DataFile& { return files.items; },
    .capitals = true,
    .row = item_row,
};

const ListKind kSuppliers{
    .title = "SUPPLIERS",
    .headings = "No.    Name                            City                  Phone",
    .file = [](data::DataFiles& files) -> data::DataFile& { return files.suppliers; },
    // Supplier numbers are kept as typed: a1 and A1 are two suppliers.
    .capitals = false,
    .row = supplier_row,
};

// "A100  " gives position 3 and is erased from 4 on. With blanks only, or nothing, the search
// yields npos, which wraps to 0 when 1 is added, so the result is empty.
std::string up_to_blanks(std::string number) {
  number.erase(number.find_last_not_of(' ') + 1);
  return number;
}

}  // namespace

std::optional<std::string> choose_item(data::Session& session, std::string_view shown) {
  return run_list(session, kItems, shown);
}

std::optional<std::string> choose_supplier(data::Session& session, std::string_view shown) {
  return run_list(session, kSuppliers, shown);
}

ui::FieldList item_list(data::Session& session, Entry entry) {
  return [&session, entry](std::string_view shown) -> std::optional<std::string> {
    std::optional<std::string> chosen = choose_item(session, shown);
    if (chosen && entry == Entry::kUpToBlanks) *chosen = up_to_blanks(*chosen);
    return chosen;
  };
}

ui::FieldList supplier_list(data::Session& session) {
  return [&session](std::string_view shown) -> std::optional<std::string> {
    std::optional<std::string> chosen = choose_supplier(session, shown);
    if (chosen) *chosen = up_to_blanks(*chosen);
    return chosen;
  };
}

// Form fields receive the number untrimmed, unlike the prompt callbacks. A field without a list
// gets the same empty answer as a list left with Esc.
forms::ListOpener form_lists(data::Session& session) {
  return [&session](forms::OfferedList list, std::string_view shown) -> std::optional<std::string> {
    switch (list) {
      case forms::OfferedList::kItemNumbers: return choose_item(session, shown);
      case forms::OfferedList::kSupplierNumbers: return choose_supplier(session, shown);
      case forms::OfferedList::kNone: break;
    }
    return std::nullopt;
  };
}

}  // namespace inv::lookup
