// How invdata history and invdata ledger show ledger entries: what each one
// did to its item, and a table that prints as aligned text or as CSV.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "data/records.h"

namespace inv::invdata {

struct EntryView {
  std::string what;               // the kind
  std::string changes;            // the item fields a screen changed: "price 1.5 > 1.75; on_order 20 > 25"
  std::optional<double> in, out;  // stock into and out of the item
  std::optional<double> value;    // a purchase's unit cost or a sale's unit price
  std::optional<double> cost_of_sales;
  std::optional<double> on_hand, unit_cost;  // after the entry, when it leaves an item
  bool leaves_item = false;                  // false after a deletion, a dropped posting, a reset
};

EntryView view_of(const data::LedgerRecord& entry);

// The text of a text field: UTF-8, trailing blanks dropped.
std::string shown_text(const std::string& field);

// A table of text and number columns. As text, columns are padded to their
// widths and numbers rounded to their decimals, and a row may have a note
// printed under it; as CSV, numbers are exact and the note is a last column.
class Table {
 public:
  struct Column {
    const char* title;
    int width;
    int decimals;  // -1 for a text column
  };
  using Cell = std::variant<std::string, std::optional<double>>;

  Table(std::ostream& out, bool csv, std::vector<Column> columns, const char* note_title);
  void row(const std::vector<Cell>& cells, const std::string& note = {});

 private:
  // One line of texts; the note is the CSV's last cell, or a line under it.
  void write(std::vector<std::string> texts, const std::string& note, bool note_under);

  std::ostream& out_;
  bool csv_;
  std::vector<Column> columns_;
};

}  // namespace inv::invdata
