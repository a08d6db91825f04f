/*
 * Builds ledger entries in the ledger file's buffer and numbers them in sequence. A writer reads
 * the last number issued at its first entry, counts on in memory, and stores the final count in
 * the own record when finish() is called; without that call the own record would stay behind the
 * entries. Lookups, scans and inserts share the one buffer, so the order of reading and filling
 * matters. The checks test each record by itself first, then the numbers across the whole file.
 */
#include "data/ledger.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "platform/failure.h"

namespace inv::data {
namespace {

using Ledger = Layout<LedgerRecord>;

// Both directions of translation search this table. LEDGER is not in it, so the own record's kind
// never passes for an entry's. Changing a text would make entries already written with the old one
// fail the check.
constexpr std::array<std::pair<LedgerKind, std::string_view>, 12> kKindTexts{{
    {LedgerKind::kPurchase, "PURCHASE"},
    {LedgerKind::kSale, "SALE"},
    {LedgerKind::kPurchaseDropped, "PURCHASE DROPPED"},
    {LedgerKind::kSaleDropped, "SALE DROPPED"},
    {LedgerKind::kItemAdded, "ITEM ADDED"},
    {LedgerKind::kItemChanged, "ITEM CHANGED"},
    {LedgerKind::kItemDeleted, "ITEM DELETED"},
    {LedgerKind::kPrice, "PRICE"},
    {LedgerKind::kOnOrder, "ON ORDER"},
    {LedgerKind::kSalesToDate, "SALES TO DATE"},
    {LedgerKind::kPeriodReset, "PERIOD RESET"},
    {LedgerKind::kHistoryReset, "HISTORY RESET"},
}};

const FieldSpec<LedgerRecord>& field(std::string LedgerRecord::*member) { return field_of(member); }
const FieldSpec<LedgerRecord>& field(double LedgerRecord::*member) { return field_of(member); }

void put(std::span<std::uint8_t> bytes, std::string LedgerRecord::*member, std::string_view text) {
  const auto& spec = field(member);
  store_text(bytes, {spec.offset, spec.width}, text);
}
void put(std::span<std::uint8_t> bytes, double LedgerRecord::*member, double value) {
  store_double(bytes, {field(member).offset}, value);
}

// The bytes of no item: blank texts and zeros.
std::span<const std::uint8_t> no_item() {
  // Built once, at the first call, and kept, so the span handed out stays valid.
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> blank(Layout<ItemRecord>::length, ' ');
    store_all(std::span<std::uint8_t>(blank), ItemRecord{});
    return blank;
  }();
  return bytes;
}

// Image 0 is the item before, image 1 the item after. An empty span stands for no item; any other
// length than a whole record throws before the copy, which could otherwise run into neighbouring
// bytes or leave part of an older image in place.
void put_image(std::span<std::uint8_t> bytes, std::size_t image, std::span<const std::uint8_t> item) {
  if (item.empty()) item = no_item();
  if (item.size() != Layout<ItemRecord>::length) throw std::logic_error("an item image is a whole item record");
  std::memcpy(bytes.data() + Ledger::images()[image].offset, item.data(), item.size());
}

[[noreturn]] void refused(const std::string& what, recman::Status status) {
  throw platform::Failure(platform::kBadFileFormat, std::string(Ledger::file_name) + ": " + what + " (status " +
                                                        std::to_string(recman::number(status)) + ")");
}

}  // namespace

std::string_view kind_text(LedgerKind kind) {
  for (const auto& [k, text] : kKindTexts) {
    if (k == kind) return text;
  }
  throw std::logic_error("no text for a ledger kind");
}

std::optional<LedgerKind> ledger_kind(std::string_view text) {
  // The stored field is padded, so trailing blanks are cut first: SALE with twelve blanks after it
  // becomes SALE. An all-blank text becomes empty and matches no kind.
  const std::size_t end = text.find_last_not_of(' ');
  text = end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
  for (const auto& [kind, kind_text] : kKindTexts) {
    if (kind_text == text) return kind;
  }
  return std::nullopt;
}

// The blank item number comes first and the twelve zeros after it, in the order the two fields
// have in the record.
std::string ledger_own_key() { return fit("", Layout<ItemRecord>::key_length) + sequence_text(0); }

namespace {

// The last number issued as the own record of the ledger buffer holds it.
std::optional<std::uint64_t> own_record_number(std::span<const std::uint8_t> bytes) {
  const double last = read_double(bytes, {field(&LedgerRecord::quantity).offset});
  // The range is tested before the cast, because casting a NaN, a negative or a far too large
  // double to an unsigned integer is undefined; a NaN fails both comparisons and is caught by the
  // negation. The second test turns down fractions: 41.5 casts to 41, which differs. 1e12 is the
  // first number that needs thirteen digits.
  if (!(last >= 0 && last < 1e12) || last != static_cast<double>(static_cast<std::uint64_t>(last))) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(last);
}

}  // namespace

// Looks up the own record by key and scans the ledger only when that does not succeed. An own
// record with an unusable quantity gives nullopt, not a scan. A scan that ends without meeting a
// record gives 0, so the first entry becomes number 1.
std::optional<std::uint64_t> last_issued_number(DataFiles& files, DataFile& ledger, bool* from_own_record) {
  if (from_own_record != nullptr) *from_own_record = false;
  if (files.get_equal(ledger, ledger_own_key()) == recman::kOk) {
    const auto last = own_record_number(ledger.buffer);
    if (last && from_own_record != nullptr) *from_own_record = true;
    return last;
  }
  std::uint64_t highest = 0;
  const auto& spec = field(&LedgerRecord::sequence);
  recman::Status status = files.get_first(ledger);
  for (; status == recman::kOk; status = files.get_next(ledger)) {
    const auto number = sequence_number(read_text(ledger.buffer, {spec.offset, spec.width}));
    if (!number) return std::nullopt;
    highest = std::max(highest, *number);
  }
  // Only the end of the file shows that every record was seen. After any other status the highest
  // so far may be too low, and the next number issued could repeat one in use.
  if (status != recman::kEndOfFile) return std::nullopt;
  return highest;
}

recman::Status raise_last_issued(DataFiles& files, DataFile& ledger, std::uint64_t number) {
  if (files.get_equal(ledger, ledger_own_key()) != recman::kOk) return recman::kOk;
  const auto last = own_record_number(ledger.buffer);
  // The number is never lowered: with 120 stored, a call with 100 returns here, while one with 150
  // writes 150. A quantity that cannot be read is overwritten too.
  if (last && *last >= number) return recman::kOk;
  put(ledger.buffer, &LedgerRecord::quantity, static_cast<double>(number));
  return files.update(ledger);
}

LedgerWriter::LedgerWriter(DataFiles& files, platform::DateTime when, platform::Station station)
    : files_(files), when_(std::move(when)), station_(std::move(station)) {}

// The file is read for the first number only; with 41 stored, the calls return 42, 43 and so on
// from memory. That holds only while no other station can issue numbers, so a writer must not be
// used beyond its transaction.
std::uint64_t LedgerWriter::next_number() {
  if (!last_issued_) {
    last_issued_ = last_issued_number(files_, files_.ledger, &own_record_found_);
    if (!last_issued_) refused("the last sequence number cannot be read", recman::kIoError);
  }
  return ++*last_issued_;
}

void LedgerWriter::add(LedgerKind kind, std::string_view item_no, std::span<const std::uint8_t> before,
                       std::span<const std::uint8_t> after, const Movement& movement) {
  // The number is taken before the buffer is filled, because finding it may read other records
  // into that same buffer.
  const std::uint64_t number = next_number();
  auto& ledger = files_.ledger;
  const std::span<std::uint8_t> bytes(ledger.buffer);
  put(bytes, &LedgerRecord::item_no, item_no);
  put(bytes, &LedgerRecord::sequence, sequence_text(number));
  put(bytes, &LedgerRecord::date, when_.date);
  put(bytes, &LedgerRecord::time, when_.time);
  put(bytes, &LedgerRecord::kind, kind_text(kind));
  put(bytes, &LedgerRecord::user, station_.user);
  put(bytes, &LedgerRecord::terminal, station_.terminal);
  put(bytes, &LedgerRecord::reference, movement.reference);
  put(bytes, &LedgerRecord::quantity, movement.quantity);
  put(bytes, &LedgerRecord::unit_value, movement.unit_value);
  put(bytes, &LedgerRecord::cost_of_sales, movement.cost_of_sales);
  // With both images and every field of the table written, nothing of a record read earlier is
  // left in the entry.
  put_image(bytes, 0, before);
  put_image(bytes, 1, after);
  if (const recman::Status status = files_.insert(ledger); status != recman::kOk) {
    refused("entry " + sequence_text(number) + " cannot be added", status);
  }
}

void LedgerWriter::finish() {
  if (!last_issued_) return;  // nothing was added
  auto& ledger = files_.ledger;
  const double last = static_cast<double>(*last_issued_);
  recman::Status status = recman::kOk;
  if (own_record_found_ && files_.get_equal(ledger, ledger_own_key()) == recman::kOk) {
    // The lookup has put the own record in the buffer, so only its quantity is replaced.
    put(ledger.buffer, &LedgerRecord::quantity, last);
    status = files_.update(ledger);
  } else {
    LedgerRecord own;
    own.item_no = "";
    own.sequence = sequence_text(0);
    own.date = when_.date;
    own.time = when_.time;
    own.kind = kLedgerOwnKind;
    own.user = station_.user;
    own.terminal = station_.terminal;
    own.quantity = last;
    // The buffer may still hold the last entry added. Storing a whole new record over it replaces
    // that entry's images and amounts, which the own record does not use.
    ledger.working = own;
    ledger.store_all();
    status = files_.insert(ledger);
    // Remembered so that a later finish() looks for this record instead of inserting a second one.
    own_record_found_ = status == recman::kOk;
  }
  if (status != recman::kOk) refused("the last sequence number cannot be written down", status);
}

namespace {

// A 9 in the pattern takes any digit and every other character only itself, so 99:99:99 takes
// 23:05:00 but not 23.05.00. Only the form is compared, not whether such a date or time exists.
bool digits(std::string_view text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) return false;
  }
  return true;
}

// Enough to show what is wrong without burying it.
constexpr std::size_t kMostFaults = 50;

}  // namespace

std::string ledger_record_fault(std::span<const std::uint8_t> record) {
  const LedgerRecord entry = decode<LedgerRecord>(record);
  const auto number = sequence_number(entry.sequence);
  if (!number) return "the sequence number is not twelve digits";
  // Decoded texts keep their padding, so blank is compared at the field's full width and not as an
  // empty string.
  const std::string no_item = fit("", entry.item_no.size());
  // Number 0 is settled before the kind is looked up, since LEDGER is no entry kind and the own
  // record would fail there.
  if (*number == 0) {
    if (entry.item_no != no_item || entry.kind != fit(kLedgerOwnKind, entry.kind.size()) ||
        !own_record_number(record)) {
      return "number 0 is the ledger's own record, and this is not one";
    }
    return {};
  }
  if (!ledger_kind(entry.kind)) return "no entry is of the kind \"" + entry.kind + "\"";
  if (!digits(entry.date, "99-99-9999")) return "the date \"" + entry.date + "\" is not MM-DD-YYYY";
  if (!digits(entry.time, "99:99:99")) return "the time \"" + entry.time + "\" is not HH:MM:SS";
  // A blank number is how put_image marks no item, so it passes beside any entry.
  for (const ItemRecord* image : {&entry.before, &entry.after}) {
    if (image->item_no != no_item && image->item_no != entry.item_no) {
      return "it holds an image of item \"" + image->item_no + "\"";
    }
  }
  return {};
}

std::vector<std::string> check_ledger(DataFiles& files, DataFile& ledger) {
  std::vector<std::string> faults;
  std::size_t more = 0;
  // Beyond fifty faults the rest are only counted: 53 faults give fifty lines and then "... and 3
  // more".
  const auto fault = [&](std::string text) {
    if (faults.size() < kMostFaults) {
      faults.push_back(std::move(text));
    } else {
      ++more;
    }
  };
  const auto& sequence = field(&LedgerRecord::sequence);
  const auto& item_no = field(&LedgerRecord::item_no);
  std::vector<std::uint64_t> numbers;
  std::optional<std::uint64_t> own_last;
  recman::Status status = files.get_first(ledger);
  for (; status == recman::kOk; status = files.get_next(ledger)) {
    const std::string number_text = read_text(ledger.buffer, {sequence.offset, sequence.width});
    // A faulty record is reported once and left out of the number lists, so the tests after the
    // loop do not judge it again.
    if (const std::string wrong = ledger_record_fault(ledger.buffer); !wrong.empty()) {
      fault("entry \"" + read_text(ledger.buffer, {item_no.offset, item_no.width}) + "\" " + number_text + ": " +
            wrong);
      continue;
    }
    // Needs no test: ledger_record_fault has already turned down any text that is not twelve
    // digits.
    const std::uint64_t number = *sequence_number(number_text);
    if (number == 0) {
      own_last = own_record_number(ledger.buffer);
    } else {
      numbers.push_back(number);
    }
  }
  if (status != recman::kEndOfFile) fault("reading stopped at status " + std::to_string(recman::number(status)));
  std::sort(numbers.begin(), numbers.end());
  // After sorting, equal numbers stand side by side. Each search resumes past the whole run of the
  // last repeat, so 5, 7, 7, 7, 9 reports 7 once.
  for (auto repeat = std::adjacent_find(numbers.begin(), numbers.end()); repeat != numbers.end();
       repeat = std::adjacent_find(std::upper_bound(repeat, numbers.end(), *repeat), numbers.end())) {
    fault("sequence number " + sequence_text(*repeat) + " is taken by more than one entry");
  }
  // After the sort, back() is the highest number. The own record may be ahead of it, but not
  // behind, or the next number issued could repeat an existing one.
  if (own_last && !numbers.empty() && *own_last < numbers.back()) {
    fault("the ledger's own record says " + sequence_text(*own_last) + " was the last number issued, but entry " +
          sequence_text(numbers.back()) + " exists");
  }
  if (more > 0) faults.push_back("... and " + std::to_string(more) + " more");
  return faults;
}

}  // namespace inv::data
