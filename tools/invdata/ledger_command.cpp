// invdata ledger DIR [--from MM-DD-YYYY] [--to MM-DD-YYYY] [--csv]: every
// ledger entry dated in the range (both ends included), in the order the
// entries were made.
//
// The ledger's key puts an item's entries together, so the entries in the
// range are found in one pass in key order, and only their numbers and keys
// are kept and sorted before each is read again: the memory is a few dozen
// bytes an entry, however large the entries are.
#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "commands.h"
#include "data/data_files.h"
#include "data/ledger.h"
#include "ledger_lines.h"
#include "open_directory.h"
#include "platform/failure.h"

namespace inv::invdata {
namespace {

using Key = std::array<std::uint8_t, data::Layout<data::LedgerRecord>::key_length>;

const std::vector<Table::Column> kColumns = {
    {"Sequence", 12, -1},  {"Date", 10, -1},         {"Time", 8, -1},       {"User", 10, -1},     {"Terminal", 8, -1},
    {"Item", 12, -1},      {"What", 16, -1},         {"Reference", 24, -1}, {"In", 11, 2},        {"Out", 11, 2},
    {"Cost/Price", 11, 3}, {"Cost of sales", 13, 2}, {"On hand", 11, 2},    {"Unit cost", 11, 3},
};

// MM-DD-YYYY as YYYYMMDD, so that dates compare in order; nullopt when the
// text is no such date.
std::optional<int> date_value(std::string_view text) {
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') return std::nullopt;
  int month = 0, day = 0, year = 0;
  for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u}) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  month = (text[0] - '0') * 10 + (text[1] - '0');
  day = (text[3] - '0') * 10 + (text[4] - '0');
  year = std::stoi(std::string(text.substr(6, 4)));
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  return year * 10000 + month * 100 + day;
}

struct Options {
  int from = 0;
  int to = 99999999;
  bool csv = false;
};

// False when the arguments cannot be used.
bool parse(const Arguments& arguments, Options& options) {
  if (arguments.empty()) return false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--csv") {
      options.csv = true;
      continue;
    }
    if ((argument != "--from" && argument != "--to") || i + 1 == arguments.size()) return false;
    const auto date = date_value(arguments[++i]);
    if (!date) return false;
    (argument == "--from" ? options.from : options.to) = *date;
  }
  return true;
}

struct Found {
  std::uint64_t number;
  Key key;
};

// The entries dated in the range, by number.
std::vector<Found> entries_in(data::DataFiles& data, const Options& options) {
  auto& ledger = data.ledger;
  const auto& sequence = data::field_of(&data::LedgerRecord::sequence);
  const auto& date = data::field_of(&data::LedgerRecord::date);
  std::vector<Found> found;
  recman::Status status = data.get_first(ledger);
  for (; status == recman::kOk; status = data.get_next(ledger)) {
    const auto number = data::sequence_number(data::read_text(ledger.buffer, {sequence.offset, sequence.width}));
    const auto day = date_value(data::read_text(ledger.buffer, {date.offset, date.width}));
    if (!number || *number == 0 || !day || *day < options.from || *day > options.to) continue;
    Found entry{*number, {}};
    std::memcpy(entry.key.data(), ledger.buffer.data(), entry.key.size());
    found.push_back(entry);
  }
  if (status != recman::kEndOfFile) {
    throw std::runtime_error("the ledger cannot be read (status " + std::to_string(recman::number(status)) + ")");
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.number < b.number; });
  return found;
}

}  // namespace

int ledger_command(const Arguments& arguments) {
  Options options;
  if (!parse(arguments, options)) {
    std::cerr << "usage: invdata ledger DIR [--from MM-DD-YYYY] [--to MM-DD-YYYY] [--csv]\n";
    return 2;
  }
  return reporting_failures("ledger", [&] {
    OpenDirectory directory(arguments[0]);
    data::DataFiles& data = directory.data();
    directory.open(data.ledger);
    Table table(std::cout, options.csv, kColumns, "Changes");
    auto& ledger = data.ledger;
    for (const Found& found : entries_in(data, options)) {
      const std::string key(found.key.begin(), found.key.end());
      if (data.get_equal(ledger, key) != recman::kOk) {
        throw std::runtime_error("entry " + data::sequence_text(found.number) + " cannot be read again");
      }
      const data::LedgerRecord entry = ledger.record();
      const EntryView view = view_of(entry);
      table.row({entry.sequence, entry.date, entry.time, shown_text(entry.user), shown_text(entry.terminal),
                 shown_text(entry.item_no), view.what, shown_text(entry.reference), view.in, view.out, view.value,
                 view.cost_of_sales, view.on_hand, view.unit_cost},
                view.changes);
    }
    std::cout.flush();
    if (!std::cout) throw std::runtime_error("cannot write the standard output");
    return 0;
  });
}

}  // namespace inv::invdata
