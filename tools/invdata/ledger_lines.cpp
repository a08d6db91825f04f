/*
 * Turns ledger entries into displayable values and prints them as a table, in aligned text or CSV.
 * view_of picks, by the kind of entry, which quantities and values apply and leaves the others
 * empty. The caller arranges those values as cells, Table::row turns each cell into text, and
 * Table::write lays out the line. Headings take the same path through write, so constructing a
 * Table already prints its first line.
 */
#include "ledger_lines.h"

#include <cstdio>
#include <cstring>

#include "csv.h"
#include "csv_records.h"
#include "data/ledger.h"
#include "file_kinds.h"

namespace inv::invdata {
namespace {

using data::ItemRecord;
using data::LedgerKind;

// An image whose item number is empty or all blanks stands for no item.
bool is_item(const ItemRecord& image) { return image.item_no.find_first_not_of(' ') != std::string::npos; }

// The item fields that differ between the two images, as "name before >
// after" pairs; doubles are compared by their bytes.
std::string changed_fields(const ItemRecord& before, const ItemRecord& after) {
  std::string changes;
  for (const auto& field : data::Layout<ItemRecord>::fields()) {
    std::string was, now;
    if (field.is_text()) {
      const auto member = std::get<0>(field.member);
      if (before.*member == after.*member) continue;
      was = "\"" + shown_text(before.*member) + "\"";
      now = "\"" + shown_text(after.*member) + "\"";
    } else {
      const auto member = std::get<1>(field.member);
      // Comparing bytes rather than values means 0.0 and -0.0 count as a change, while a NaN with
      // unchanged bytes does not.
      if (std::memcmp(&(before.*member), &(after.*member), sizeof(double)) == 0) continue;
      was = format_double(before.*member);
      now = format_double(after.*member);
    }
    if (!changes.empty()) changes += "; ";
    changes += std::string(field.name) + " " + was + " > " + now;
  }
  return changes;
}

// Stock that went in (positive) or out (negative), shown in its column.
void moved(EntryView& view, double quantity) {
  // A quantity of -3 shows as 3 under out; zero leaves both columns blank.
  if (quantity > 0) view.in = quantity;
  if (quantity < 0) view.out = -quantity;
}

}  // namespace

std::string shown_text(const std::string& field) { return text_to_utf8(field); }

EntryView view_of(const data::LedgerRecord& entry) {
  EntryView view;
  view.what = shown_text(entry.kind);
  view.leaves_item = is_item(entry.after);
  if (view.leaves_item) {
    view.on_hand = entry.after.on_hand;
    view.unit_cost = entry.after.unit_cost;
  }
  // A missing image counts as 0 on hand. Adding an item with 5 gives 5 - 0, so 5 in; deleting it
  // gives 0 - 5, so 5 out.
  const double before = is_item(entry.before) ? entry.before.on_hand : 0;
  const double after = view.leaves_item ? entry.after.on_hand : 0;
  // An unrecognised kind is treated like a reset: its name is shown, with the stock and unit cost
  // if an item remains, but no movement.
  switch (data::ledger_kind(entry.kind).value_or(LedgerKind::kPeriodReset)) {
    case LedgerKind::kPurchase:
    case LedgerKind::kPurchaseDropped:
      // Postings show the recorded quantity with its sign, not the difference between the images
      // as the cases below do.
      view.in = entry.quantity;
      view.value = entry.unit_value;
      break;
    case LedgerKind::kSale:
    case LedgerKind::kSaleDropped:
      view.out = entry.quantity;
      view.value = entry.unit_value;
      view.cost_of_sales = entry.cost_of_sales;
      break;
    case LedgerKind::kItemAdded:
    case LedgerKind::kItemDeleted: moved(view, after - before); break;
    case LedgerKind::kItemChanged:
    case LedgerKind::kPrice:
    case LedgerKind::kOnOrder:
    case LedgerKind::kSalesToDate:
      moved(view, after - before);
      view.changes = changed_fields(entry.before, entry.after);
      break;
    case LedgerKind::kPeriodReset:
    case LedgerKind::kHistoryReset: break;
  }
  return view;
}

Table::Table(std::ostream& out, bool csv, std::vector<Column> columns, const char* note_title)
    : out_(out), csv_(csv), columns_(std::move(columns)) {
  std::vector<std::string> titles;
  for (const Column& column : columns_) titles.emplace_back(column.title);
  // With note_under false, the note's title appears only in CSV, as the last heading.
  write(titles, note_title, false);
}

void Table::row(const std::vector<Cell>& cells, const std::string& note) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Column& column = columns_[i];
    if (const auto* text = std::get_if<std::string>(&cells[i])) {
      texts.push_back(*text);
      continue;
    }
    const auto& number = std::get<std::optional<double>>(cells[i]);
    if (!number) {
      // The empty text holds the place, so later cells stay under their own columns.
      texts.emplace_back();
    } else if (csv_) {
      texts.push_back(format_double(*number));
    } else {
      char formatted[64];
      std::snprintf(formatted, sizeof formatted, "%.*f", column.decimals, *number);
      texts.emplace_back(formatted);
    }
  }
  write(texts, note, true);
}

void Table::write(std::vector<std::string> texts, const std::string& note, bool note_under) {
  if (csv_) {
    texts.push_back(note);
    std::string line;
    append_csv_row(line, texts);
    out_ << line;
    return;
  }
  std::string line;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Width is a minimum: a longer text is kept whole and pushes the rest of its line to the
    // right.
    const auto width = static_cast<std::size_t>(columns_[i].width);
    std::string& text = texts[i];
    // Numbers stand at the right of their columns, texts at the left.
    if (text.size() < width) text.insert(columns_[i].decimals >= 0 ? 0 : text.size(), width - text.size(), ' ');
    line += (i == 0 ? "" : " ") + text;
  }
  // On a line of blanks alone, find_last_not_of returns npos, and adding 1 wraps to 0, so the
  // whole line is erased.
  line.erase(line.find_last_not_of(' ') + 1);
  out_ << line << "\n";
  if (note_under && !note.empty()) {
    // The indent is the first column plus its separator: a width of 12 gives 13 blanks, so the
    // note starts under the second column.
    out_ << std::string(static_cast<std::size_t>(columns_.front().width) + 1, ' ') << note << "\n";
  }
}

}  // namespace inv::invdata
