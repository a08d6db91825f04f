// invdata import FILE CSV: adds the rows of a CSV file to a data file in one
// transaction, all or none. The header names the fields of its columns, in
// any order; the fields it leaves out are blank or 0. A malformed row, a
// number that is not one, a text too long for its field or holding a control
// character, or a key that the item master or the supplier file holds
// already (or that an earlier row brings) is refused with its line, and then
// nothing is added: every row is checked before the first is written. A
// ledger takes entries only under numbers it has not issued yet, each number
// once, and its own record is raised past the highest of them.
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
#include "platform/failure.h"
#include "platform/files.h"

namespace inv::invdata {
namespace {

// Beyond this many, refused rows are counted but not listed.
constexpr std::size_t kListedRefusals = 100;

std::string read_whole_file(const std::string& path) {
  // A directory of "." leaves the path as it is given.
  platform::DirectoryFiles files(".");
  platform::FileRead read = files.read(path);
  if (read.failure != 0) {
    throw std::runtime_error(path + ": cannot be read (failure " + std::to_string(platform::number(read.failure)) +
                             ")");
  }
  return std::move(read.bytes);
}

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
  Import(ShapedDataFile& data_file, std::string csv_name, std::string_view csv)
      : data_file_(data_file), csv_name_(std::move(csv_name)), csv_(csv) {}

  // Goes through every row without writing anything; returns the refusals.
  std::vector<std::string> check() {
    std::vector<std::string> refusals;
    std::size_t refused = 0;
    const auto refuse = [&](std::size_t line, const std::string& reason) {
      if (++refused <= kListedRefusals) refusals.push_back(where(line) + reason);
    };
    const RecordShape& shape = data_file_.shape();
    const bool unique = !shape.definition.duplicates;
    std::unordered_map<std::string, std::size_t> key_lines;
    std::optional<LedgerNumbers> ledger;
    if (is_ledger(shape)) ledger.emplace(data_file_.calls(), data_file_.file());
    try {
      for_each_row([&](std::size_t line, const std::vector<std::uint8_t>& record, const std::string& reason) {
        if (!reason.empty()) {
          refuse(line, reason);
          return;
        }
        if (ledger) {
          if (const std::string refusal = ledger->refusal(line, record); !refusal.empty()) {
            refuse(line, refusal);
            return;
          }
        }
        if (!unique) return;
        const std::string key(record.begin() + shape.definition.key_offset,
                              record.begin() + shape.definition.key_offset + shape.definition.key_length);
        const auto [earlier, added] = key_lines.emplace(key, line);
        if (!added) {
          refuse(line, key_name() + " " + shown_key(key) + " repeats line " + std::to_string(earlier->second));
        } else if (data_file_.calls().get_equal(data_file_.file(), key) == recman::kOk) {
          refuse(line, key_name() + " " + shown_key(key) + " is in " + data_file_.path() + " already");
        }
      });
    } catch (const CsvError& error) {
      refuse(error.line(), error.reason());
    }
    if (refused > kListedRefusals) {
      refusals.push_back("and " + std::to_string(refused - kListedRefusals) + " more refused rows");
    }
    if (ledger) highest_number_ = ledger->highest();
    return refusals;
  }

  // Adds every row in one transaction; returns how many. Throws when the
  // record manager refuses one, having undone the transaction.
  std::size_t add() {
    data::DataFiles& calls = data_file_.calls();
    data::DataFile& file = data_file_.file();
    if (const recman::Status status = calls.begin_transaction(); status != recman::kOk) {
      throw std::runtime_error("cannot begin a transaction (status " + std::to_string(recman::number(status)) + ")");
    }
    std::size_t added = 0;
    try {
      for_each_row([&](std::size_t line, const std::vector<std::uint8_t>& record, const std::string&) {
        file.buffer = record;
        file.data_length = static_cast<std::uint16_t>(record.size());
        if (const recman::Status status = calls.insert(file); status != recman::kOk) {
          throw std::runtime_error(where(line) + "the record manager refused the record (status " +
                                   std::to_string(recman::number(status)) + ")");
        }
        ++added;
      });
      if (is_ledger(data_file_.shape())) {
        if (const recman::Status status = data::raise_last_issued(calls, file, highest_number_);
            status != recman::kOk) {
          throw std::runtime_error("the ledger's last sequence number cannot be raised (status " +
                                   std::to_string(recman::number(status)) + ")");
        }
      }
    } catch (const std::runtime_error&) {
      calls.abort_transaction();
      throw;
    }
    if (const recman::Status status = calls.end_transaction(); status != recman::kOk) {
      calls.abort_transaction();
      throw std::runtime_error("the transaction did not commit (status " + std::to_string(recman::number(status)) +
                               ")");
    }
    return added;
  }

 private:
  using RowAction =
      std::function<void(std::size_t line, const std::vector<std::uint8_t>& record, const std::string& reason)>;

  // Decodes each row after the header and hands it on with the reason it is
  // refused, empty when it is not. Throws CsvError at malformed text.
  void for_each_row(const RowAction& action) const {
    CsvReader reader(csv_);
    CsvRow row;
    if (!reader.next(row)) throw CsvError(1, "no header line");
    std::optional<RowDecoder> decoder;
    try {
      decoder.emplace(data_file_.shape(), row.fields);
    } catch (const std::invalid_argument& error) {
      throw CsvError(row.line, error.what());
    }
    std::vector<std::uint8_t> record;
    while (reader.next(row)) action(row.line, record, decoder->decode(row.fields, record));
  }

  std::string where(std::size_t line) const { return csv_name_ + " line " + std::to_string(line) + ": "; }
  std::string key_name() const { return data_file_.shape().columns.front().name; }
  static std::string shown_key(const std::string& key) { return "\"" + text_to_utf8(key) + "\""; }

  ShapedDataFile& data_file_;
  std::string csv_name_;
  std::string_view csv_;
  std::uint64_t highest_number_ = 0;  // of the ledger rows, once checked
};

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
    const std::string csv = read_whole_file(arguments[1]);
    ShapedDataFile data_file(path);
    Import import(data_file, arguments[1], csv);
    if (const std::vector<std::string> refusals = import.check(); !refusals.empty()) {
      for (const std::string& refusal : refusals) err << refusal << "\n";
      err << "invdata import: nothing was added to " << path << "\n";
      return 1;
    }
    const std::size_t added = import.add();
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
