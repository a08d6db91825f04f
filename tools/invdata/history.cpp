// invdata history DIR ITEM [--csv]: an item's stock card, in the order its
// entries were made, with whether it reconciles at its foot (on the error
// output with --csv). Exit status 1 when it does not.
#include <iostream>
#include <stdexcept>

#include "commands.h"
#include "data/records.h"
#include "ledger_lines.h"
#include "open_directory.h"
#include "platform/failure.h"
#include "stock_card.h"

namespace inv::invdata {
namespace {

// Table pairs cells with columns by position, so both rows built in print_card must list their ten
// cells in this order.
const std::vector<Table::Column> kColumns = {
    {"Sequence", 12, -1}, {"Date", 10, -1}, {"Time", 8, -1},       {"What", 16, -1},   {"Reference", 24, -1},
    {"In", 11, 2},        {"Out", 11, 2},   {"Cost/Price", 11, 3}, {"On hand", 11, 2}, {"Unit cost", 11, 3},
};

// The item's description and unit, from the item master or else its last entry.
std::string title_of(const StockCard& card, const std::string& item_no) {
  const data::ItemRecord* item = card.item ? &*card.item : nullptr;
  // The search runs from the newest entry back and tries each entry's after image before its
  // before image, so the title carries the latest description recorded. When the newest entry left
  // no item, its before image still supplies one. The pointer refers into card, which outlives it.
  for (auto line = card.lines.rbegin(); item == nullptr && line != card.lines.rend(); ++line) {
    for (const data::ItemRecord* image : {&line->entry.after, &line->entry.before}) {
      if (item == nullptr && image->item_no == item_no) item = image;
    }
  }
  std::string title = "Stock card of item " + shown_text(item_no);
  if (item != nullptr) title += ": " + shown_text(item->description) + " (" + shown_text(item->unit) + ")";
  if (!card.item) title += ", not in the item master";
  return title;
}

void print_card(const StockCard& card, const std::string& item_no, bool csv) {
  if (!csv) std::cout << title_of(card, item_no) << "\n\n";
  Table table(std::cout, csv, kColumns, "Changes");
  using Number = std::optional<double>;
  if (card.opening) {
    // An empty Number prints as a blank cell, not as 0, so only "On hand" carries a figure here.
    table.row({"", "", "", "ON HAND BEFORE", "", Number{}, Number{}, Number{}, card.opening, Number{}});
  }
  for (const CardLine& line : card.lines) {
    const EntryView& view = line.view;
    std::string note = view.changes;
    // The gap comes first, marked with "!". A gap G on an entry with the changes "price 1.5 >
    // 1.75" gives "! G; price 1.5 > 1.75".
    if (!line.gap.empty()) note = "! " + line.gap + (note.empty() ? "" : "; " + note);
    table.row({line.entry.sequence, line.entry.date, line.entry.time, view.what, shown_text(line.entry.reference),
               view.in, view.out, view.value, view.on_hand, view.unit_cost},
              note);
  }
  (csv ? std::cerr : std::cout) << (csv ? "" : "\n") << card.foot << "\n";
}

}  // namespace

int history_command(const Arguments& arguments) {
  const bool csv = arguments.size() == 3 && arguments[2] == "--csv";
  // Three arguments pass only when the last is --csv. The count is tested first, so arguments[1]
  // is read only when it exists.
  if ((arguments.size() != 2 && !csv) || arguments[1].size() > data::Layout<data::ItemRecord>::key_length) {
    std::cerr << "usage: invdata history DIR ITEM [--csv]   (ITEM: an item number of at most 12 characters)\n";
    return 2;
  }
  const std::string item_no = data::fit(arguments[1], data::Layout<data::ItemRecord>::key_length);
  return reporting_failures("history", [&] {
    OpenDirectory directory(arguments[0]);
    directory.open(directory.data().items);
    directory.open(directory.data().ledger);
    const StockCard card = read_stock_card(directory.data(), item_no);
    print_card(card, item_no, csv);
    // Flushing first brings out a write error still hidden in the buffer. Without it, a full disk
    // could go unnoticed and the command could return 0.
    std::cout.flush();
    if (!std::cout) throw std::runtime_error("cannot write the standard output");
    return card.reconciles ? 0 : 1;
  });
}

}  // namespace inv::invdata
