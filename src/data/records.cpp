/*
 * Fixes where each record's fields lie in its bytes and converts between those bytes and C++
 * values. Layout hands out the tables, whose offsets and widths the callers pass back to the text
 * and double accessors; these check the range before they copy. Ledger sequence numbers are kept
 * as twelve-digit text, and fit gives every stored text its exact width.
 */
#include "data/records.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace inv::data {
namespace {
// Doubles are copied byte for byte, so a big-endian build would misread existing files; this stops
// it at compile time.
static_assert(std::endian::native == std::endian::little, "record doubles are little-endian");

// Shortens the table rows below: name, offset, width, member. The offsets describe files already
// written, so moving one would make their records read wrongly.
template <class R>
using F = FieldSpec<R>;

// One line per field, in offset order.
// clang-format off
const F<ItemRecord> kItemFields[] = {
    {"item_no", 0, 12, &ItemRecord::item_no},
    {"description", 12, 25, &ItemRecord::description},
    {"unit", 37, 3, &ItemRecord::unit},
    {"location", 40, 15, &ItemRecord::location},
    {"price", 55, 8, &ItemRecord::price},
    {"unit_cost", 63, 8, &ItemRecord::unit_cost},
    {"minimum", 71, 8, &ItemRecord::minimum},
    {"period_purchases_qty", 79, 8, &ItemRecord::period_purchases_qty},
    {"period_purchases_cost", 87, 8, &ItemRecord::period_purchases_cost},
    {"period_sales_qty", 95, 8, &ItemRecord::period_sales_qty},
    {"period_sales_amount", 103, 8, &ItemRecord::period_sales_amount},
    {"supplier_1", 111, 5, &ItemRecord::supplier_1},
    {"supplier_2", 116, 5, &ItemRecord::supplier_2},
    {"supplier_3", 121, 5, &ItemRecord::supplier_3},
    {"on_hand", 126, 8, &ItemRecord::on_hand},
    {"period_cost_of_sales", 134, 8, &ItemRecord::period_cost_of_sales},
    {"on_order", 142, 8, &ItemRecord::on_order},
    {"last_cost", 150, 8, &ItemRecord::last_cost},
    {"to_date_sales_qty", 158, 8, &ItemRecord::to_date_sales_qty},
    {"to_date_sales_amount", 166, 8, &ItemRecord::to_date_sales_amount},
};

// Byte 48 belongs to no field here: the reference ends at 47 and the description starts at 49, one
// later than in the sale table. The two tables therefore cannot share offsets.
const F<PurchaseRecord> kPurchaseFields[] = {
    {"item_no", 0, 12, &PurchaseRecord::item_no},
    {"quantity", 12, 8, &PurchaseRecord::quantity},
    {"unit_cost", 20, 8, &PurchaseRecord::unit_cost},
    {"reference", 28, 20, &PurchaseRecord::reference},
    {"description", 49, 25, &PurchaseRecord::description},
    {"unit", 74, 3, &PurchaseRecord::unit},
};

const F<SaleRecord> kSaleFields[] = {
    {"item_no", 0, 12, &SaleRecord::item_no},
    {"quantity", 12, 8, &SaleRecord::quantity},
    {"unit_price", 20, 8, &SaleRecord::unit_price},
    {"reference", 28, 20, &SaleRecord::reference},
    {"description", 48, 25, &SaleRecord::description},
    {"unit", 73, 3, &SaleRecord::unit},
};

const F<SupplierRecord> kSupplierFields[] = {
    {"supplier_no", 0, 5, &SupplierRecord::supplier_no},
    {"name", 5, 30, &SupplierRecord::name},
    {"address", 35, 30, &SupplierRecord::address},
    {"city_state_zip", 65, 40, &SupplierRecord::city_state_zip},
    {"phone", 105, 13, &SupplierRecord::phone},
    {"comments", 118, 20, &SupplierRecord::comments},
};

// These fields end at byte 143 (136 + 8 = 144), right where the first item image begins.
const F<LedgerRecord> kLedgerFields[] = {
    {"item_no", 0, 12, &LedgerRecord::item_no},
    {"sequence", 12, 12, &LedgerRecord::sequence},
    {"date", 24, 10, &LedgerRecord::date},
    {"time", 34, 8, &LedgerRecord::time},
    {"kind", 42, 16, &LedgerRecord::kind},
    {"user", 58, 16, &LedgerRecord::user},
    {"terminal", 74, 16, &LedgerRecord::terminal},
    {"reference", 90, 30, &LedgerRecord::reference},
    {"quantity", 120, 8, &LedgerRecord::quantity},
    {"unit_value", 128, 8, &LedgerRecord::unit_value},
    {"cost_of_sales", 136, 8, &LedgerRecord::cost_of_sales},
};
// Each image is a whole item record of 174 bytes, its last field lying at 166 with width 8. So the
// first runs from 144 to 317 and the second starts at 318; a longer item record would shift the
// second.
const ImageSpec<LedgerRecord> kLedgerImages[] = {
    {"before_", 144, &LedgerRecord::before},
    {"after_", 318, &LedgerRecord::after},
};
// clang-format on

constexpr std::size_t kSequenceDigits = 12;
// The largest number twelve digits can show. It is also well below 2^53, so the ledger's double
// quantity holds every sequence number exactly.
constexpr std::uint64_t kLargestSequence = 999'999'999'999;

// A field may end exactly at the record's last byte: offset 166 and width 8 fit in 174 bytes, but
// not in 173.
void check_range(std::size_t size, std::size_t offset, std::size_t width) {
  if (offset + width > size) throw std::out_of_range("record field beyond the record");
}

}  // namespace

// The spans point to static tables, so they stay valid for the whole run.
std::span<const FieldSpec<ItemRecord>> Layout<ItemRecord>::fields() { return kItemFields; }
std::span<const FieldSpec<PurchaseRecord>> Layout<PurchaseRecord>::fields() { return kPurchaseFields; }
std::span<const FieldSpec<SaleRecord>> Layout<SaleRecord>::fields() { return kSaleFields; }
std::span<const FieldSpec<SupplierRecord>> Layout<SupplierRecord>::fields() { return kSupplierFields; }
std::span<const FieldSpec<LedgerRecord>> Layout<LedgerRecord>::fields() { return kLedgerFields; }
std::span<const ImageSpec<LedgerRecord>> Layout<LedgerRecord>::images() { return kLedgerImages; }

std::string sequence_text(std::uint64_t number) {
  if (number > kLargestSequence) throw std::out_of_range("ledger sequence number beyond twelve digits");
  std::string text(kSequenceDigits, '0');
  // Digits are set from the right over the zeros until nothing is left: 305 sets 5, 0 and 3,
  // giving 000000000305. With the fixed width, text order is also number order.
  for (std::size_t i = kSequenceDigits; i-- > 0 && number > 0; number /= 10) {
    text[i] = static_cast<char>('0' + number % 10);
  }
  return text;
}

// Takes only exactly twelve digits, so blanks, signs and shorter texts give nullopt. Twelve digits
// cannot overflow 64 bits.
std::optional<std::uint64_t> sequence_number(std::string_view text) {
  if (text.size() != kSequenceDigits) return std::nullopt;
  std::uint64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return number;
}

// Cuts or pads on the right: at width 5, ABCDEFG becomes ABCDE, and AB gets three blanks. An empty
// text becomes all blanks.
std::string fit(std::string_view text, std::size_t width) {
  std::string result(text.substr(0, width));
  result.resize(width, ' ');
  return result;
}

std::string capitals(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    // Only a to z change, whatever the locale; other bytes and the length stay as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

void store_text(std::span<std::uint8_t> record, TextField field, std::string_view text) {
  check_range(record.size(), field.offset, field.width);
  // The full width is written, so a shorter text leaves nothing of the previous one behind.
  const std::string fitted = fit(text, field.width);
  std::memcpy(record.data() + field.offset, fitted.data(), field.width);
}

void store_double(std::span<std::uint8_t> record, DoubleField field, double value) {
  check_range(record.size(), field.offset, 8);
  // Copied with memcpy because fields lie at offsets such as 55, which are not aligned for a
  // double.
  std::memcpy(record.data() + field.offset, &value, 8);
}

// The text comes back at full width with its padding, so a caller that compares it must pad or
// trim.
std::string read_text(std::span<const std::uint8_t> record, TextField field) {
  check_range(record.size(), field.offset, field.width);
  return std::string(reinterpret_cast<const char*>(record.data() + field.offset), field.width);
}

double read_double(std::span<const std::uint8_t> record, DoubleField field) {
  check_range(record.size(), field.offset, 8);
  double value;
  std::memcpy(&value, record.data() + field.offset, 8);
  return value;
}

}  // namespace inv::data
