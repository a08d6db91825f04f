// What the purchases and sales screens share: the item-number screen at the
// top of their entry and change screens, the report of the waiting
// transactions, and the question and notice of their processing.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "data/data_files.h"
#include "data/report_template.h"
#include "data/session.h"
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
};

// Clears the screen, draws it and asks for the item number (row 13, column
// 43, 12 characters) with F4, F8 and F10 enabled. An empty answer beeps and
// asks again. Returns the answer and the prompt's exit code.
ui::Ui::Answer ask_item_number(data::Session& session, const ItemNumberScreen& screen);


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
