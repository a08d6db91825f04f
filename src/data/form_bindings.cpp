#include "data/form_bindings.h"

#include <stdexcept>

#include "forms/engine.h"

namespace inv::data {
namespace {

using forms::BoundItem;

const std::string kOneSpace = " ";

template <class Record>
void copy_fields(Record& to, const Record& from, std::initializer_list<std::string Record::*> texts,
                 std::initializer_list<double Record::*> numbers) {
  for (auto member : texts) to.*member = from.*member;
  for (auto member : numbers) to.*member = from.*member;
}

}  // namespace

BoundItem FormBindings::bound_item(int screen, int field) {
  ItemRecord& item = files_.items.working;
  SaleRecord& sale = files_.sales.working;
  PurchaseRecord& purchase = files_.purchases.working;
  SupplierRecord& supplier = files_.suppliers.working;
  switch (screen) {
    case forms::kMqinvins:
    case forms::kMqinvcge: {
      const BoundItem items[] = {&item.item_no,
                                 &item.description,
                                 &item.unit,
                                 &item.on_hand,
                                 &item.unit_cost,
                                 &item.price,
                                 &item.location,
                                 &item.minimum,
                                 &item.on_order,
                                 &item.supplier_1,
                                 &item.supplier_2,
                                 &item.supplier_3,
                                 &item.period_purchases_qty,
                                 &item.period_purchases_cost,
                                 &item.last_cost,
                                 &item.period_sales_qty,
                                 &item.period_sales_amount,
                                 &item.period_cost_of_sales};
      if (field >= 1 && field <= 18) return items[field - 1];
      break;
    }
    case forms::kInvmain:
    case forms::kPurmenu:
    case forms::kSalmenu:
      if (field == 1) return &values_.menu_choice;
      break;
    case forms::kInvmenu:
      if (field == 1) return &values_.inventory_menu_choice;
      break;
    case forms::kInvitem:
      if (field == 1) return &values_.item_number_typed;
      break;
    case forms::kSalins: {
      const BoundItem items[] = {&sale.item_no,  &item.on_hand,    &sale.description, &sale.unit,
                                 &sale.quantity, &sale.unit_price, &sale.reference};
      if (field >= 1 && field <= 7) return items[field - 1];
      break;
    }
    case forms::kSalcge: {
      const BoundItem items[] = {&sale.item_no,  &sale.description, &sale.unit,
                                 &sale.quantity, &sale.unit_price,  &sale.reference};
      if (field >= 1 && field <= 6) return items[field - 1];
      break;
    }
    case forms::kPurins: {
      const BoundItem items[] = {&purchase.item_no,  &item.on_hand,       &purchase.description, &purchase.unit,
                                 &purchase.quantity, &purchase.unit_cost, &purchase.reference};
      if (field >= 1 && field <= 7) return items[field - 1];
      break;
    }
    case forms::kPurcge: {
      const BoundItem items[] = {&purchase.item_no,  &purchase.description, &purchase.unit,
                                 &purchase.quantity, &purchase.unit_cost,   &purchase.reference};
      if (field >= 1 && field <= 6) return items[field - 1];
      break;
    }
    case forms::kInvonrd: {
      const BoundItem items[] = {&item.item_no, &item.description, &item.unit, &item.on_order,
                                 &values_.quantity_to_add};
      if (field >= 1 && field <= 5) return items[field - 1];
      break;
    }
    case forms::kInvprcg: {
      // Fields 4 and 5 are both the price: the old one stays on row 15
      // while the new one is typed on row 17.
      const BoundItem items[] = {&item.item_no, &item.description, &item.unit, &item.price, &item.price};
      if (field >= 1 && field <= 5) return items[field - 1];
      break;
    }
    case forms::kInvpcnt:
      if (field == 1) return &settings_.price_2_factor;
      if (field == 2) return &settings_.price_3_factor;
      break;
    case forms::kInvptax:
      if (field == 1) return &settings_.tax_rate;
      break;
    case forms::kSalhist: {
      const BoundItem items[] = {&item.item_no, &item.description, &item.unit, &item.to_date_sales_qty,
                                 &item.to_date_sales_amount};
      if (field >= 1 && field <= 5) return items[field - 1];
      break;
    }
    case forms::kSuplins:
    case forms::kSuplcge: {
      const BoundItem items[] = {&supplier.supplier_no,    &supplier.name,  &supplier.address,
                                 &supplier.city_state_zip, &supplier.phone, &supplier.comments};
      if (field >= 1 && field <= 6) return items[field - 1];
      break;
    }
    default: break;
  }
  throw std::out_of_range("no field " + std::to_string(field) + " on screen " + std::to_string(screen));
}

void FormBindings::preset(int screen) {
  ItemRecord& item = files_.items.working;
  SaleRecord& sale = files_.sales.working;
  PurchaseRecord& purchase = files_.purchases.working;
  SupplierRecord& supplier = files_.suppliers.working;
  switch (screen) {
    case forms::kMqinvins: {
      // The item number is the one the operator typed; everything else starts empty.
      std::string number = item.item_no;
      item = ItemRecord{};
      item.item_no = number;
      for (auto member : {&ItemRecord::description, &ItemRecord::unit, &ItemRecord::location, &ItemRecord::supplier_1,
                          &ItemRecord::supplier_2, &ItemRecord::supplier_3}) {
        item.*member = kOneSpace;
      }
      break;
    }
    case forms::kMqinvcge: item = files_.items.record(); break;
    case forms::kInvmain:
    case forms::kPurmenu:
    case forms::kSalmenu: values_.menu_choice = 0; break;
    case forms::kInvmenu: values_.inventory_menu_choice = 0; break;
    case forms::kInvitem: values_.item_number_typed = kOneSpace; break;
    case forms::kSalins: {
      const ItemRecord stored = files_.items.record();
      sale.item_no = stored.item_no;
      sale.description = stored.description;
      sale.unit = stored.unit;
      item.on_hand = stored.on_hand;
      sale.quantity = 0;
      sale.unit_price = 0;
      sale.reference = kOneSpace;
      break;
    }
    case forms::kSalcge: sale = files_.sales.record(); break;
    case forms::kPurins: {
      const ItemRecord stored = files_.items.record();
      purchase.item_no = stored.item_no;
      purchase.description = stored.description;
      purchase.unit = stored.unit;
      item.on_hand = stored.on_hand;
      purchase.quantity = 0;
      purchase.unit_cost = 0;
      purchase.reference = kOneSpace;
      break;
    }
    case forms::kPurcge: purchase = files_.purchases.record(); break;
    case forms::kInvonrd:
      copy_fields(item, files_.items.record(), {&ItemRecord::item_no, &ItemRecord::description, &ItemRecord::unit},
                  {&ItemRecord::on_order});
      values_.quantity_to_add = 0;
      break;
    case forms::kInvprcg:
      copy_fields(item, files_.items.record(), {&ItemRecord::item_no, &ItemRecord::description, &ItemRecord::unit},
                  {&ItemRecord::price});
      break;
    case forms::kInvpcnt:
    case forms::kInvptax: break;  // the values in force
    case forms::kSalhist:
      copy_fields(item, files_.items.record(), {&ItemRecord::item_no, &ItemRecord::description, &ItemRecord::unit},
                  {&ItemRecord::to_date_sales_qty, &ItemRecord::to_date_sales_amount});
      break;
    case forms::kSuplins: {
      std::string number = supplier.supplier_no;
      supplier = SupplierRecord{number, kOneSpace, kOneSpace, kOneSpace, "(000)000-0000", kOneSpace};
      break;
    }
    case forms::kSuplcge: supplier = files_.suppliers.record(); break;
    default: break;
  }
}

}  // namespace inv::data
