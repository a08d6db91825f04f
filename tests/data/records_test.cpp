// The record layouts: where every field lives, how it is encoded, and what
// storing one field leaves untouched.
#include "data/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "data/data_files.h"

namespace inv::data {
namespace {

// Takes plain ints so that byte values can be written as bare constants; each is cut to its low
// eight bits.
std::vector<std::uint8_t> bytes_of(std::initializer_list<int> values) {
  std::vector<std::uint8_t> bytes;
  for (int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
  return bytes;
}

// Every layout's fields lie inside the record, in offset order, without
// overlapping; the key is the first field.
template <class Record>
void check_layout(std::size_t length, std::size_t key_length, std::size_t named_bytes) {
  // end is the first byte after the fields seen so far, and covered is the sum of their widths.
  // The two differ by the gaps, which are the reserved bytes inside the record.
  std::size_t end = 0, covered = 0;
  for (const auto& field : Layout<Record>::fields()) {
    // At or after the previous field's end: this rules out overlap and wrong order but allows a
    // gap.
    EXPECT_GE(field.offset, end) << field.name;
    // A text field is compared with its own width and so passes at any width; a number must take
    // the 8 bytes of a double.
    EXPECT_EQ(field.is_text() ? field.width : 8u, field.width) << field.name;
    end = field.offset + field.width;
    covered += field.width;
  }
  EXPECT_LE(end, length);
  EXPECT_EQ(Layout<Record>::length, length);
  EXPECT_EQ(Layout<Record>::key_length, key_length);
  EXPECT_EQ(Layout<Record>::fields()[0].offset, 0u);
  EXPECT_EQ(Layout<Record>::fields()[0].width, key_length);
  EXPECT_EQ(covered, named_bytes) << "bytes not named are the reserved ones";
}

// The subtracted figures are the reserved bytes. A purchase has one at 48 and four at 77 to 80, a
// sale five at 76 to 80 and eight at 81 to 88, a supplier one at 138; an item has none.
TEST(RecordLayouts, FieldsCoverEachRecordButItsReservedBytes) {
  check_layout<ItemRecord>(174, 12, 174);
  check_layout<PurchaseRecord>(81, 12, 81 - 1 - 4);
  check_layout<SaleRecord>(89, 12, 89 - 5 - 8);
  check_layout<SupplierRecord>(139, 5, 139 - 1);
}

// The ledger entry's fields and its two item images cover it without a gap;
// the images are whole item records under prefixed names.
TEST(RecordLayouts, TheLedgerEntryHoldsItsFieldsAndTwoWholeItemRecords) {
  // The key is the item number and the sequence number, side by side.
  EXPECT_EQ(Layout<LedgerRecord>::key_length, 24u);
  EXPECT_EQ(Layout<LedgerRecord>::fields()[1].offset + Layout<LedgerRecord>::fields()[1].width, 24u);
  std::size_t end = 0;
  std::set<std::string> names;
  for (const NamedField& field : named_fields<LedgerRecord>()) {
    // Equality, where check_layout accepts a later offset: here a gap is an error as well.
    EXPECT_EQ(field.offset, end) << field.name;
    end = field.offset + field.width;
    EXPECT_TRUE(names.insert(field.name).second) << field.name << " twice";
  }
  // The entry's own fields take 144 bytes and the two images 174 each: 144 + 348 = 492. The images
  // therefore start at 144 and 318.
  EXPECT_EQ(end, 492u);
  EXPECT_EQ(named_fields<LedgerRecord>().size(), Layout<LedgerRecord>::fields().size() + 2 * 20);
  EXPECT_TRUE(names.count("before_item_no") && names.count("after_to_date_sales_amount"));

  LedgerRecord entry;
  entry.item_no = "A1";
  entry.sequence = sequence_text(42);
  entry.kind = "PURCHASE";
  entry.quantity = 1.5;
  entry.before.item_no = "A1";
  entry.before.on_hand = 2;
  entry.after.item_no = "A1";
  entry.after.on_hand = 3.5;
  entry.after.description = "BOLTS";
  // 0xEE occurs in none of the values stored below, neither in the texts nor in the bytes of the
  // doubles, so one left over marks a byte that no field wrote.
  std::vector<std::uint8_t> bytes(492, 0xEE);
  store_all(std::span<std::uint8_t>(bytes), entry);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0xEE), 0) << "every byte is a field's";
  const LedgerRecord back = decode<LedgerRecord>(bytes);
  EXPECT_EQ(back.after.on_hand, 3.5);
  EXPECT_EQ(back.before.on_hand, 2);
  EXPECT_EQ(back.after.description, fit("BOLTS", 25));
  // on_hand lies at 126 in an item record, so its copy in the after image is at 318 + 126 = 444.
  // Reading it there checks the place, which a round trip through decode would not.
  EXPECT_EQ(read_double(bytes, {318 + 126}), 3.5) << "the after image is an item record at 318";
  EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 24), "000000000042");
}

TEST(RecordLayouts, SequenceNumbersAreTwelveDigits) {
  EXPECT_EQ(sequence_text(0), "000000000000");
  EXPECT_EQ(sequence_text(999'999'999'999), "999999999999");
  // The first number that needs thirteen digits is refused rather than cut, since a cut number
  // would repeat an earlier key.
  EXPECT_THROW(sequence_text(1'000'000'000'000), std::out_of_range);
  EXPECT_EQ(sequence_number("000000001234"), 1234u);
  // In turn: empty, too short, a blank among the digits, a sign, and thirteen digits. Exactly
  // twelve digits are accepted, and a bad text gives no value instead of an exception.
  for (const char* bad : {"", "1234", "00000000123 ", "-00000000001", "0000000001234"}) {
    EXPECT_EQ(sequence_number(bad), std::nullopt) << bad;
  }
}

TEST(RecordLayouts, OffsetsOfTheItemRecord) {
  struct Case {
    const char* name;
    std::size_t offset;
  };
  const Case cases[] = {{"item_no", 0},
                        {"description", 12},
                        {"unit", 37},
                        {"location", 40},
                        {"price", 55},
                        {"unit_cost", 63},
                        {"minimum", 71},
                        {"period_purchases_qty", 79},
                        {"period_purchases_cost", 87},
                        {"period_sales_qty", 95},
                        {"period_sales_amount", 103},
                        {"supplier_1", 111},
                        {"supplier_2", 116},
                        {"supplier_3", 121},
                        {"on_hand", 126},
                        {"period_cost_of_sales", 134},
                        {"on_order", 142},
                        {"last_cost", 150},
                        {"to_date_sales_qty", 158},
                        {"to_date_sales_amount", 166}};
  // Stops the test on a different count, because the loop below indexes both lists with the same
  // i.
  ASSERT_EQ(Layout<ItemRecord>::fields().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_STREQ(Layout<ItemRecord>::fields()[i].name, cases[i].name);
    EXPECT_EQ(Layout<ItemRecord>::fields()[i].offset, cases[i].offset) << cases[i].name;
  }
}

TEST(RecordEncoding, DoublesAreLittleEndianAndUnrounded) {
  std::vector<std::uint8_t> record(174, ' ');
  ItemRecord item;
  item.price = 1.1;
  store(std::span<std::uint8_t>(record), item, &ItemRecord::price);
  // 1.1 is the double 0x3FF199999999999A, stored lowest byte first, so 9A comes first and the sign
  // and exponent byte 3F last. No rounding to cents happens on the way, which is why the exact
  // comparison below holds.
  EXPECT_EQ(std::vector<std::uint8_t>(record.begin() + 55, record.begin() + 63),
            bytes_of({0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xF1, 0x3F}));
  EXPECT_EQ(decode<ItemRecord>(record).price, 1.1);
}

TEST(RecordEncoding, TextIsCutOrBlankFilledAndReadBackWithItsBlanks) {
  struct Case {
    std::string text;
    std::string stored;  // the 12 bytes of item_no
  };
  const Case cases[] = {{"AB1", "AB1         "},
                        {"", "            "},
                        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKL"},
                        {"\xC9\xCD\x01 z", "\xC9\xCD\x01 z       "}};
  for (const Case& c : cases) {
    // Zeros make both errors visible: a field that is not blank filled keeps zeros, and a write
    // past byte 11 changes the zero at 12, where the description begins.
    std::vector<std::uint8_t> record(174, 0);
    store_text(record, {0, 12}, c.text);
    EXPECT_EQ(std::string(record.begin(), record.begin() + 12), c.stored);
    EXPECT_EQ(record[12], 0) << "nothing written past the field";
    EXPECT_EQ(decode<ItemRecord>(record).item_no, c.stored);
  }
}

TEST(RecordEncoding, StoringOneFieldLeavesEveryOtherByte) {
  std::vector<std::uint8_t> record(81);
  // The factor 7 is odd, so the 81 bytes are all different and a byte copied to the wrong place
  // shows up.
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const std::vector<std::uint8_t> before = record;
  PurchaseRecord purchase = decode<PurchaseRecord>(record);
  purchase.quantity = 42.5;
  store(std::span<std::uint8_t>(record), purchase, &PurchaseRecord::quantity);
  for (std::size_t i = 0; i < record.size(); ++i) {
    // The quantity's own 8 bytes, right behind the 12-byte item number.
    if (i >= 12 && i < 20) continue;
    EXPECT_EQ(record[i], before[i]) << "byte " << i;
  }
  EXPECT_EQ(decode<PurchaseRecord>(record).quantity, 42.5);
}

TEST(RecordEncoding, StoringAllFieldsKeepsTheReservedBytes) {
  RecordFile<SaleRecord> sales;
  // Sets up a buffer with recognisable old contents; store_all copies the working record over the
  // named fields only, and the marks at 76 to 88 must remain.
  std::fill(sales.buffer.begin(), sales.buffer.end(), 0xEE);
  sales.working = {"A1", 2, 3.5, "REF", "BOLTS", "EA"};
  sales.store_all();
  for (std::size_t i = 76; i < 89; ++i) EXPECT_EQ(sales.buffer[i], 0xEE) << "reserved byte " << i;
  const SaleRecord back = sales.record();
  EXPECT_EQ(back.item_no, "A1          ");
  EXPECT_EQ(back.unit_price, 3.5);
  EXPECT_EQ(back.unit, "EA ");
}

// Whatever the buffer held of the record read before, a new record's
// reserved bytes are blank, but for the reserved number that ends purchases
// and sales, which is zero.
template <class Record>
void expect_new_record_reserved(const Record& fields, std::map<std::size_t, std::uint8_t> reserved) {
  RecordFile<Record> file;
  std::fill(file.buffer.begin(), file.buffer.end(), 0xEE);
  // Must come before store_all, which leaves reserved bytes as they are: without this step a new
  // record would be written with bytes of the one read before.
  file.clear_for_new_record();
  file.working = fields;
  file.store_all();
  for (const auto& [offset, byte] : reserved) EXPECT_EQ(file.buffer[offset], byte) << "reserved byte " << offset;
  // The map names only some reserved offsets. This count covers the rest: after clearing and
  // storing, not one old byte may remain anywhere in the buffer.
  EXPECT_EQ(std::count(file.buffer.begin(), file.buffer.end(), 0xEE), 0);
}

TEST(RecordEncoding, ANewRecordsReservedBytesAreBlankAndItsReservedNumberZero) {
  expect_new_record_reserved(PurchaseRecord{"A1", 2, 3.5, "REF", "BOLTS", "EA"},
                             {{48, ' '}, {77, 0}, {78, 0}, {79, 0}, {80, 0}});
  // Of each reserved run only the first and last byte are named: blanks from 76 to 80, then the
  // zero number from 81 to 88.
  expect_new_record_reserved(SaleRecord{"A1", 2, 3.5, "REF", "BOLTS", "EA"}, {{76, ' '}, {80, ' '}, {81, 0}, {88, 0}});
  expect_new_record_reserved(SupplierRecord{"S1", "ACME", "", "", "", ""}, {{138, ' '}});
  // An item has no reserved bytes, so the map is empty and only the count of old bytes is checked.
  expect_new_record_reserved(ItemRecord{.item_no = "A1", .description = "BOLTS"}, {});
}

TEST(Text, CapitalsTurnsOnlyTheLettersAToZ) {
  // The brace is the character right after z in ASCII and would change if the range were one too
  // wide; the two bytes above ASCII must not be treated as letters either.
  EXPECT_EQ(capitals("ab-1 z{\x81\xE1"), "AB-1 Z{\x81\xE1");
  EXPECT_EQ(fit("abc", 5), "abc  ");
  EXPECT_EQ(fit("abcdef", 5), "abcde");
}

TEST(DataFiles, KeyBufferIsBlankFilledAndCut) {
  RecordFile<SupplierRecord> suppliers;
  // The key takes the supplier number's 5 bytes and keeps small letters as given, so set_key does
  // no capitalising for its caller.
  DataFiles::set_key(suppliers, "a1");
  EXPECT_EQ(std::string(suppliers.key.begin(), suppliers.key.end()), "a1   ");
  DataFiles::set_key(suppliers, "ABCDEFG");
  EXPECT_EQ(std::string(suppliers.key.begin(), suppliers.key.end()), "ABCDE");
}

}  // namespace
}  // namespace inv::data
