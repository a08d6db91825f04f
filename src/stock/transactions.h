// What the purchases and sales screens share: the item-number screen at the
// top of their entry and change screens, the entry and change loops, the
// report of the waiting transactions, and the question and notice of their
// processing.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_files.h"
#include "data/report_template.h"
#include "data/session.h"
#include "forms/engine.h"
#include "platform/keys.h"
#include "reports/framework.h"
#include "ui/ui.h"

namespace inv::stock {

// The frame, title and key help of an item-number screen.
struct ItemNumberScreen {
  std::string_view title;
  int title_column;
  int frame_color;  // the frames and the labels
  int title_color;
  std::string_view key_help;  // on row 18
  int key_help_column;
  // F8 runs the tax-rate screen and draws this screen again; else it
  // leaves, as F10 and F4 do.
  bool f8_changes_tax;
};

// Draws the item-number screen and asks for item numbers (row 13, column 43,
// 12 characters, with F4, F8 and F10 enabled; an empty answer beeps and is
// asked again), running `with_number` on each until the operator leaves.
void for_each_item_number(data::Session& session, const ItemNumberScreen& screen,
                          const std::function<void(const std::string&)>& with_number);

// An entry form of new transactions.
struct EntryForm {
  forms::Screen form;
  std::vector<platform::Key> not_saved;  // the keys that end the form without a save
  std::function<void()> save;            // saves the new transaction of the item read
};

// The entry screen: for each item number, the item is looked up in capitals
// ("ITEM NUMBER NOT FOUND!" when there is none) and the entry form is run.
void enter_transactions(data::Session& session, const ItemNumberScreen& screen, const EntryForm& entry);

// A change form of waiting transactions.
struct ChangeForm {
  forms::Screen form;
  data::DataFile& file;
  // Stores into the buffer, from the working record, the fields among the
  // bound items the operator changed on the form that the form writes.
  std::function<void(std::span<const forms::BoundItem> changed)> store_changes;
  // Runs after a save and after a delete that were written.
  std::function<void()> after_change;
};

// The change screen: for each item number, the first waiting transaction of
// it is looked up as typed (transactions carry their item numbers in
// capitals; "RECORD NOT FOUND!" when there is none) and shown on the form,
// then the next ones while F6 is pressed ("NO MORE RECORDS!" after the last).
// F10 or Enter saves what the operator changed onto the transaction as it is
// now, F4 deletes it once confirmed, Esc and F8 leave the form.
void change_transactions(data::Session& session, const ItemNumberScreen& screen, const ChangeForm& change);

// Prints one transaction's lines (the empty line after them included) and
// returns its amount for the total.
using PrintTransaction = std::function<double(reports::ReportPrinter&)>;

struct WaitingReport {
  reports::ReportHeader header;
  int break_threshold;  // a page breaks once it holds more lines than this
  const data::Template& totals;
};

// Asks for the report date, shows the printing notice and prints every
// waiting transaction of `file` in key order, then the total. C or c pressed
// while it prints ends the list early; the total is still printed.
void print_waiting_report(data::Session& session, data::DataFile& file, const WaitingReport& report,
                          const PrintTransaction& print_transaction);

// Asks, in a brown window, whether to process although no final report was
// printed (the two texts at rows 11 and 13 from `column`; the answer at row
// 13, column 63, pre-filled with N). Returns the answer in capitals.
std::string ask_process_anyway(data::Session& session, std::string_view warning, std::string_view question, int column);

// Clears the screen and shows what is being processed in a brown window.
void show_processing_notice(data::Session& session, std::string_view text, int column);

}  // namespace inv::stock
