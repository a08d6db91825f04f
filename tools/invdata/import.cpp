// invdata import FILE CSV: adds the rows of a CSV file to a data file in one
// transaction, all or none. The header names the fields of its columns, in
// any order; the fields it leaves out are blank or 0. A malformed row, a
// number that is not one, a text too long for its field or holding a control
// character, or a key that the item master or the supplier file holds
// already (or that an earlier row brings) is refused with its line, and then
// nothing is added. A ledger takes entries only under numbers it has not
// issued yet, each number once, and its own record is raised past the
// highest of them.
//
// The file is read in pieces, never held whole, and the rows are written as
// they are read: a file whose rows are all good (the usual case) is read
// once. Should a row be refused, the transaction is undone and the file is
// read again to name every refused row: first for rows that cannot be
// records and keys the data file holds, then, with the other rows written
// again, for keys that repeat an earlier row's, and last for the lines of
// those earlier rows. Memory does not grow with the file: what is kept is
// the refusals to name, the lines of rows refused for what the data file
// holds, and a ledger's numbers.
#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "commands.h"
#include "csv.h"
#include "csv_data_file.h"
#include "csv_records.h"
#include "data/ledger.h"
#include "open_directory.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "progress_line.h"

namespace inv::invdata {
namespace {

// Beyond this many, refused rows are counted but not listed.
constexpr std::size_t kListedRefusals = 100;
// The CSV file is read in pieces of this many bytes.
constexpr std::size_t kPiece = 1 << 20;

// Refused rows by line: the first kListedRefusals of them and how many there are.
class Refusals {
 public:
  void add(std::size_t line, std::string reason) {
    ++count_;
    listed_.emplace_back(line, std::move(reason));
    // Kept in line order, the later ones dropped.
    std::inplace_merge(listed_.begin(), listed_.end() - 1, listed_.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
    if (listed_.size() > kListedRefusals) listed_.pop_back();
  }
  bool empty() const { return count_ == 0; }
  std::vector<std::pair<std::size_t, std::string>>& listed() { return listed_; }
  std::vector<std::string> lines(const std::string& csv_name) const {
    std::vector<std::string> out;
    for (const auto& [line, reason] : listed_)
      out.push_back(csv_name + " line " + std::to_string(line) + ": " + reason);
    if (count_ > listed_.size()) out.push_back("and " + std::to_string(count_ - listed_.size()) + " more refused rows");
    return out;
  }

 private:
  std::vector<std::pair<std::size_t, std::string>> listed_;
  std::size_t count_ = 0;
};

// Thrown out of a row action to stop the read.
struct StopReading {};

// The sequence numbers of ledger rows: each one new to the ledger and to
// the rows before it.
class LedgerNumbers {
 public:
  LedgerNumbers(data::DataFiles& calls, data::DataFile& file) {
    const auto last = data::last_issued_number(calls, file);
    if (!last) throw std::runtime_error(file.name + ": its last sequence number cannot be read");
    last_issued_ = *last;
  }

  // Why the row is refused, or an empty text.
  std::string refusal(std::size_t line, std::span<const std::uint8_t> record) {
    if (std::string fault = data::ledger_record_fault(record); !fault.empty()) return fault;
    const auto& field = data::field_of(&data::LedgerRecord::sequence);
    const std::string text = data::read_text(record, {field.offset, field.width});
    const std::uint64_t number = *data::sequence_number(text);
    if (number == 0) return {};
    if (number <= last_issued_) return "sequence " + text + " was issued already";
    const auto [earlier, added] = lines_.emplace(number, line);
    if (!added) return "sequence " + text + " repeats line " + std::to_string(earlier->second);
    highest_ = std::max(highest_, number);
    return {};
  }
  std::uint64_t highest() const { return highest_; }

 private:
  std::uint64_t last_issued_ = 0;
  std::uint64_t highest_ = 0;
  std::unordered_map<std::uint64_t, std::size_t> lines_;
};

bool is_ledger(const RecordShape& shape) {
  return shape.definition.record_length == static_cast<int>(data::Layout<data::LedgerRecord>::length);
}

class Import {
 public:
  Import(ShapedDataFile& data_file, std::string csv_path)
      : data_file_(data_file), csv_path_(std::move(csv_path)), unique_(!data_file.shape().definition.duplicates) {}

  // Adds every row in one transaction and returns how many, or names the
  // refused rows in `refusals` and adds none. Throws when the record
  // manager refuses a row for a reason of its own or the transaction does
  // not commit, having undone it.
  std::size_t run(std::vector<std::string>& refusals) {
    begin();
    std::size_t added = 0;
    bool refused = false;
    try {
      std::optional<LedgerNumbers> ledger = ledger_numbers();
      read_rows("adding", [&](std::size_t line, const std::vector<std::uint8_t>& record, const std::string& reason) {
        if (!reason.empty() || (ledger && !ledger->refusal(line, record).empty()) ||
            insert(line, record) == recman::kDuplicateKey) {
          refused = true;
          throw StopReading{};
        }
        ++added;
      });
      if (ledger && !refused) raise_last_issued(ledger->highest());
    } catch (const CsvError&) {
      refused = true;
    } catch (...) {
      data_file_.calls().abort_transaction();
      throw;
    }
    if (!refused) {
      commit();
      return added;
    }
    data_file_.calls().abort_transaction();
    refusals = name_refusals();
    return 0;
  }

 private:
  using RowAction =
      std::function<void(std::size_t line, const std::vector<std::uint8_t>& record, const std::string& reason)>;

  // Reads the CSV file from its start, decoding each row after the header,
  // and hands each on with the reason it is refused, empty when it is not.
  // Throws CsvError at malformed text; a StopReading from the action ends
  // the read.
  void read_rows(const char* doing, const RowAction& action) const {
    platform::InputFile input(csv_path_);
    ProgressLine progress(csv_path_ + " " + doing, input.size(), "bytes");
    CsvReader reader([&](std::string& into) { return input.read_into(into, kPiece) > 0; });
    CsvRow row;
    if (!reader.next(row)) throw CsvError(1, "no header line");
    std::optional<RowDecoder> decoder;
    try {
      decoder.emplace(data_file_.shape(), row.fields);
    } catch (const std::invalid_argument& error) {
      throw CsvError(row.line, error.what());
    }
    std::vector<std::uint8_t> record;
    try {
      while (reader.next(row)) {
        progress.advance_to(static_cast<std::int64_t>(reader.consumed()));
        action(row.line, record, decoder->decode(row.fields, record));
      }
    } catch (const StopReading&) {
    }
  }

  // Goes through the file again to name every refused row, all within a
  // transaction that is undone.
  std::vector<std::string> name_refusals() {
    Refusals refusals;
    // Lines refused for what the data file holds, which the passes after
    // this one pass over.
    std::vector<std::size_t> in_file;
    // Rows that cannot be records, ledger numbers the ledger cannot take,
    // and keys already in the file.
    try {
      std::optional<LedgerNumbers> ledger = ledger_numbers();
      read_rows("checking", [&](std::size_t line, const std::vector<std::uint8_t>& record, const std::string& reason) {
        if (!reason.empty()) {
          refusals.add(line, reason);
        } else if (std::string refusal = ledger ? ledger->refusal(line, record) : ""; !refusal.empty()) {
          refusals.add(line, std::move(refusal));
          in_file.push_back(line);
        } else if (unique_ && data_file_.calls().get_equal(data_file_.file(), key_of(record)) == recman::kOk) {
          refusals.add(line, key_name() + " " + shown_key(key_of(record)) + " is in " + data_file_.path() + " already");
          in_file.push_back(line);
        }
      });
    } catch (const CsvError& error) {
      refusals.add(error.line(), error.reason());
    }
    if (unique_) name_repeats(refusals, in_file);
    return refusals.lines(csv_path_);
  }

  // Writes the other rows again: a key the file refuses now is one an
  // earlier row brought. Then finds the line of that earlier row for each
  // repeat named.
  void name_repeats(Refusals& refusals, const std::vector<std::size_t>& in_file) {
    begin();
    try {
      read_rows("checking", [&](std::size_t line, const std::vector<std::uint8_t>& record, const std::string& reason) {
        if (!reason.empty() || std::binary_search(in_file.begin(), in_file.end(), line)) return;
        // A repeat's reason holds a zero byte and its key until its earlier line is known.
        if (insert(line, record) == recman::kDuplicateKey) refusals.add(line, std::string(1, '\0') + key_of(record));
      });
    } catch (const CsvError&) {
      // Named already; the rows before it have been gone through.
    } catch (...) {
      data_file_.calls().abort_transaction();
      throw;
    }
    data_file_.calls().abort_transaction();
    // The keys of the repeats listed, waiting for the lines of their first rows.
    std::unordered_map<std::string, std::size_t> first_lines;
    std::size_t waiting = 0;
    for (const auto& [line, reason] : refusals.listed()) {
      if (!reason.empty() && reason.front() == '\0' && first_lines.emplace(reason.substr(1), 0).second) ++waiting;
    }
    if (waiting == 0) return;
    try {
      read_rows("checking", [&](std::size_t line, const std::vector<std::uint8_t>& record, const std::string& reason) {
        if (!reason.empty() || std::binary_search(in_file.begin(), in_file.end(), line)) return;
        const auto found = first_lines.find(key_of(record));
        if (found == first_lines.end() || found->second != 0) return;
        found->second = line;
        if (--waiting == 0) throw StopReading{};
      });
    } catch (const CsvError&) {
    }
    for (auto& [line, reason] : refusals.listed()) {
      if (reason.empty() || reason.front() != '\0') continue;
      const std::string key = reason.substr(1);
      reason = key_name() + " " + shown_key(key) + " repeats line " + std::to_string(first_lines[key]);
    }
  }

  recman::Status insert(std::size_t line, const std::vector<std::uint8_t>& record) {
    data::DataFile& file = data_file_.file();
    file.buffer = record;
    file.data_length = static_cast<std::uint16_t>(record.size());
    const recman::Status status = data_file_.calls().insert(file);
    if (status != recman::kOk && status != recman::kDuplicateKey) {
      throw std::runtime_error(where(line) + "the record manager refused the record (" + status_text(status) + ")");
    }
    return status;
  }

  // The numbers a ledger's rows are checked against, read inside the
  // transaction; none for the other files.
  std::optional<LedgerNumbers> ledger_numbers() {
    if (!is_ledger(data_file_.shape())) return std::nullopt;
    return LedgerNumbers(data_file_.calls(), data_file_.file());
  }

  void raise_last_issued(std::uint64_t highest) {
    if (const recman::Status status = data::raise_last_issued(data_file_.calls(), data_file_.file(), highest);
        status != recman::kOk) {
      throw std::runtime_error("the ledger's last sequence number cannot be raised (status " +
                               std::to_string(recman::number(status)) + ")");
    }
  }

  void begin() {
    if (const recman::Status status = data_file_.calls().begin_transaction(); status != recman::kOk) {
      throw std::runtime_error("cannot begin a transaction (status " + std::to_string(recman::number(status)) + ")");
    }
  }

  void commit() {
    if (const recman::Status status = data_file_.calls().end_transaction(); status != recman::kOk) {
      data_file_.calls().abort_transaction();
      throw std::runtime_error("the transaction did not commit (status " + std::to_string(recman::number(status)) +
                               ")");
    }
  }

  std::string key_of(const std::vector<std::uint8_t>& record) const {
    const auto& definition = data_file_.shape().definition;
    return {record.begin() + definition.key_offset, record.begin() + definition.key_offset + definition.key_length};
  }
  std::string where(std::size_t line) const { return csv_path_ + " line " + std::to_string(line) + ": "; }
  std::string key_name() const { return data_file_.shape().columns.front().name; }
  static std::string shown_key(const std::string& key) { return "\"" + text_to_utf8(key) + "\""; }

  ShapedDataFile& data_file_;
  std::string csv_path_;
  bool unique_;
};

// Throws saying so when the CSV file cannot be opened.
void can_be_read(const std::string& path) {
  try {
    platform::InputFile input(path);
  } catch (const platform::Failure& failure) {
    throw std::runtime_error(path + ": cannot be read (failure " + std::to_string(platform::number(failure.code())) +
                             ")");
  }
}

}  // namespace

int import_command(const Arguments& arguments) {
  std::ostream& out = std::cout;
  std::ostream& err = std::cerr;
  if (arguments.size() != 2) {
    err << "usage: invdata import FILE CSV\n";
    return 2;
  }
  const std::string& path = arguments[0];
  try {
    can_be_read(arguments[1]);
    ShapedDataFile data_file(path);
    Import import(data_file, arguments[1]);
    std::vector<std::string> refusals;
    const std::size_t added = import.run(refusals);
    if (!refusals.empty()) {
      for (const std::string& refusal : refusals) err << refusal << "\n";
      err << "invdata import: nothing was added to " << path << "\n";
      return 1;
    }
    out << added << (added == 1 ? " record" : " records") << " added to " << path << "\n";
    return 0;
  } catch (const platform::Failure& failure) {
    err << "invdata import: " << failure.what() << " (failure " << failure.code() << "); nothing was added to " << path
        << "\n";
  } catch (const std::exception& error) {
    err << "invdata import: " << error.what() << "; nothing was added to " << path << "\n";
  }
  return 1;
}

}  // namespace inv::invdata
