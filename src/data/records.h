// The four record types of the data files, byte by byte, and the decoding
// and storing of their fields. Text fields are fixed width, left-aligned and
// blank-filled; numbers are 8-byte little-endian IEEE doubles, never rounded.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace inv::data {

struct ItemRecord {
  std::string item_no, description, unit, location;
  double price = 0, unit_cost = 0, minimum = 0;
  double period_purchases_qty = 0, period_purchases_cost = 0;
  double period_sales_qty = 0, period_sales_amount = 0;
  std::string supplier_1, supplier_2, supplier_3;
  double on_hand = 0, period_cost_of_sales = 0, on_order = 0, last_cost = 0;
  double to_date_sales_qty = 0, to_date_sales_amount = 0;
};

struct PurchaseRecord {
  std::string item_no;
  double quantity = 0, unit_cost = 0;
  std::string reference, description, unit;
};

struct SaleRecord {
  std::string item_no;
  double quantity = 0, unit_price = 0;
  std::string reference, description, unit;
};

struct SupplierRecord {
  std::string supplier_no, name, address, city_state_zip, phone, comments;
};

// Where a field lives in the record bytes.
struct TextField {
  std::size_t offset, width;
};
struct DoubleField {
  std::size_t offset;
};

// One named field of a record type, with the member of the working record
// it decodes into.
template <class Record>
struct FieldSpec {
  const char* name;
  std::size_t offset;
  std::size_t width;  // 8 for doubles
  std::variant<std::string Record::*, double Record::*> member;
  bool is_text() const { return member.index() == 0; }
};

// The layout of each record type: its length, key and named fields in
// offset order. Bytes not covered by a field are reserved.
template <class Record>
struct Layout;

template <>
struct Layout<ItemRecord> {
  static constexpr const char* file_name = "MQINVMAS.DAT";
  static constexpr std::size_t length = 174;
  static constexpr std::size_t key_length = 12;
  static constexpr bool duplicates = false;
  static std::span<const FieldSpec<ItemRecord>> fields();
};
template <>
struct Layout<PurchaseRecord> {
  static constexpr const char* file_name = "MQINVPUR.DAT";
  static constexpr std::size_t length = 81;
  static constexpr std::size_t key_length = 12;
  static constexpr bool duplicates = true;
  static std::span<const FieldSpec<PurchaseRecord>> fields();
};
template <>
struct Layout<SaleRecord> {
  static constexpr const char* file_name = "MQINVSAL.DAT";
  static constexpr std::size_t length = 89;
  static constexpr std::size_t key_length = 12;
  static constexpr bool duplicates = true;
  static std::span<const FieldSpec<SaleRecord>> fields();
};
template <>
struct Layout<SupplierRecord> {
  static constexpr const char* file_name = "MQINVSPL.DAT";
  static constexpr std::size_t length = 139;
  static constexpr std::size_t key_length = 5;
  static constexpr bool duplicates = false;
  static std::span<const FieldSpec<SupplierRecord>> fields();
};

// Field access on record bytes.
void store_text(std::span<std::uint8_t> record, TextField field, std::string_view text);
void store_double(std::span<std::uint8_t> record, DoubleField field, double value);
std::string read_text(std::span<const std::uint8_t> record, TextField field);
double read_double(std::span<const std::uint8_t> record, DoubleField field);

// Text made exactly `width` characters long: cut, or filled with blanks.
std::string fit(std::string_view text, std::size_t width);
// Text with the letters a to z made capitals; every other byte unchanged.
std::string capitals(std::string_view text);

// Decodes every field of a record.
template <class Record>
Record decode(std::span<const std::uint8_t> bytes) {
  Record record{};
  for (const auto& field : Layout<Record>::fields()) {
    if (field.is_text()) {
      record.*std::get<0>(field.member) = read_text(bytes, {field.offset, field.width});
    } else {
      record.*std::get<1>(field.member) = read_double(bytes, {field.offset});
    }
  }
  return record;
}

// Stores one field of a working record into the record bytes.
template <class Record>
void store_field(std::span<std::uint8_t> bytes, const Record& record, const FieldSpec<Record>& field) {
  if (field.is_text()) {
    store_text(bytes, {field.offset, field.width}, record.*std::get<0>(field.member));
  } else {
    store_double(bytes, {field.offset}, record.*std::get<1>(field.member));
  }
}

// Stores every named field; reserved bytes keep what the buffer holds.
template <class Record>
void store_all(std::span<std::uint8_t> bytes, const Record& record) {
  for (const auto& field : Layout<Record>::fields()) store_field(bytes, record, field);
}

// The field spec of a member, for storing single fields by name:
// store(bytes, item, &ItemRecord::on_hand).
template <class Record, class Member>
const FieldSpec<Record>& field_of(Member Record::*member) {
  for (const auto& field : Layout<Record>::fields()) {
    if (const auto* m = std::get_if<Member Record::*>(&field.member); m && *m == member) return field;
  }
  throw std::logic_error("no such record field");
}

template <class Record, class Member>
void store(std::span<std::uint8_t> bytes, const Record& record, Member Record::*member) {
  store_field(bytes, record, field_of(member));
}

}  // namespace inv::data
