// The record types of the data files, byte by byte, and the decoding and
// storing of their fields. Text fields are fixed width, left-aligned and
// blank-filled; numbers are 8-byte little-endian IEEE doubles, never rounded.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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

// One entry of the stock ledger: one change to an item (or, for a reset, to
// every item), with the item as it was before and after it. An image of no
// item (before an item is added, after it is deleted, in a reset) is blank
// text and zeros.
struct LedgerRecord {
  std::string item_no;       // blank for the resets and the ledger's own record
  std::string sequence;      // twelve decimal digits: the entry's number
  std::string date;          // MM-DD-YYYY
  std::string time;          // HH:MM:SS
  std::string kind;          // what happened: one of the texts of ledger.h
  std::string user;          // the station: who worked,
  std::string terminal;      // and where
  std::string reference;     // a purchase's or sale's reference; the backup taken before a reset
  double quantity = 0;       // purchased, sold or put on order
  double unit_value = 0;     // the unit cost of a purchase (tax included) or the unit price of a sale
  double cost_of_sales = 0;  // what a sale added to the period cost of sales
  ItemRecord before, after;
};

// Where a field lives in the record bytes.
struct TextField {
  std::size_t offset, width;
};
// No field at all: a file without a text index.
inline constexpr TextField kNoText{0, 0};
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

// A whole item record held inside another record at `offset`; its fields are
// named with `prefix` before the item record's own names.
template <class Record>
struct ImageSpec {
  const char* prefix;
  std::size_t offset;
  ItemRecord Record::*member;
};

// The layout of each record type: its length, key, the text its file keeps
// a text index of (for finding records by words), and named fields in
// offset order, and any item images after them. Bytes not covered by a field
// or an image are reserved: in a new record they are blank, but for a
// reserved number at the end of purchases and sales, from
// `reserved_number` on, which is zero (where a record has none, it is the
// record's length).
template <class Record>
struct Layout;

template <>
struct Layout<ItemRecord> {
  static constexpr const char* file_name = "MQINVMAS.DAT";
  static constexpr std::size_t length = 174;
  static constexpr std::size_t key_length = 12;
  static constexpr bool duplicates = false;
  static constexpr std::size_t reserved_number = length;
  static constexpr TextField indexed_text = {12, 25};  // description
  static std::span<const FieldSpec<ItemRecord>> fields();
};
template <>
struct Layout<PurchaseRecord> {
  static constexpr const char* file_name = "MQINVPUR.DAT";
  static constexpr std::size_t length = 81;
  static constexpr std::size_t key_length = 12;
  static constexpr bool duplicates = true;
  static constexpr std::size_t reserved_number = 77;
  static constexpr TextField indexed_text = kNoText;
  static std::span<const FieldSpec<PurchaseRecord>> fields();
};
template <>
struct Layout<SaleRecord> {
  static constexpr const char* file_name = "MQINVSAL.DAT";
  static constexpr std::size_t length = 89;
  static constexpr std::size_t key_length = 12;
  static constexpr bool duplicates = true;
  static constexpr std::size_t reserved_number = 81;
  static constexpr TextField indexed_text = kNoText;
  static std::span<const FieldSpec<SaleRecord>> fields();
};
template <>
struct Layout<SupplierRecord> {
  static constexpr const char* file_name = "MQINVSPL.DAT";
  static constexpr std::size_t length = 139;
  static constexpr std::size_t key_length = 5;
  static constexpr bool duplicates = false;
  static constexpr std::size_t reserved_number = length;
  static constexpr TextField indexed_text = {5, 30};  // name
  static std::span<const FieldSpec<SupplierRecord>> fields();
};
// The key is the item number and the sequence number together, so that an
// item's entries are one run of keys in the order they were made.
template <>
struct Layout<LedgerRecord> {
  static constexpr const char* file_name = "MQINVLED.DAT";
  static constexpr std::size_t length = 492;
  static constexpr std::size_t key_length = 24;
  static constexpr bool duplicates = false;
  static constexpr std::size_t reserved_number = length;
  static constexpr TextField indexed_text = kNoText;
  static std::span<const FieldSpec<LedgerRecord>> fields();
  static std::span<const ImageSpec<LedgerRecord>> images();
};

template <class Record>
concept HasImages = requires {
  Layout<Record>::images();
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

// Decodes every field of a record into `record`, whose texts keep the room
// they have: a walk over a file decodes record after record without
// allocating.
template <class Record>
void decode_into(std::span<const std::uint8_t> bytes, Record& record) {
  const char* data = reinterpret_cast<const char*>(bytes.data());
  for (const auto& field : Layout<Record>::fields()) {
    if (field.offset + field.width > bytes.size()) throw std::out_of_range("record field beyond the record");
    if (const auto* text = std::get_if<std::string Record::*>(&field.member)) {
      std::string& into = record.*(*text);
      // A text decoded before has the width already: its bytes are replaced.
      if (into.size() == field.width) {
        std::memcpy(into.data(), data + field.offset, field.width);
      } else {
        into.assign(data + field.offset, field.width);
      }
    } else {
      std::memcpy(&(record.*std::get<double Record::*>(field.member)), data + field.offset, sizeof(double));
    }
  }
  if constexpr (HasImages<Record>) {
    for (const auto& image : Layout<Record>::images()) {
      decode_into(bytes.subspan(image.offset, Layout<ItemRecord>::length), record.*image.member);
    }
  }
}

// Decodes every field of a record.
template <class Record>
Record decode(std::span<const std::uint8_t> bytes) {
  Record record{};
  decode_into(bytes, record);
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
  if constexpr (HasImages<Record>) {
    for (const auto& image : Layout<Record>::images()) {
      store_all(bytes.subspan(image.offset, Layout<ItemRecord>::length), record.*image.member);
    }
  }
}

// Every field of a record's bytes under its full name, the fields of its
// images too, in offset order: what the data-file utility shows and exports.
struct NamedField {
  std::string name;
  std::size_t offset;
  std::size_t width;  // 8 for doubles
  bool text;
};

template <class Record>
std::span<const NamedField> named_fields() {
  static const std::vector<NamedField> all = [] {
    std::vector<NamedField> fields;
    for (const auto& field : Layout<Record>::fields()) {
      fields.push_back({field.name, field.offset, field.width, field.is_text()});
    }
    if constexpr (HasImages<Record>) {
      for (const auto& image : Layout<Record>::images()) {
        for (const auto& field : Layout<ItemRecord>::fields()) {
          fields.push_back(
              {std::string(image.prefix) + field.name, image.offset + field.offset, field.width, field.is_text()});
        }
      }
    }
    return fields;
  }();
  return all;
}

// A ledger entry's sequence number as the twelve digits it is stored as,
// and back; nullopt for a text that is not twelve digits.
std::string sequence_text(std::uint64_t number);
std::optional<std::uint64_t> sequence_number(std::string_view text);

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
