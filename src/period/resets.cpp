#include "period/resets.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "data/backups.h"
#include "data/ledger.h"
#include "data/messages.h"
#include "data/records.h"
#include "recman/record_manager.h"
#include "ui/progress.h"

namespace inv::period {
namespace {

using data::ItemRecord;

using namespace platform::colors;

struct Reset {
  std::string_view title;
  int title_column;
  std::array<std::string_view, 2> explanation;
  std::string_view notice;
  std::span<double ItemRecord::*const> fields;  // set to zero in every item
  data::LedgerKind entry;
  std::string_view backup;  // what the backup taken before it is named for
};

// Backups taken before resets that are kept, of each kind.
constexpr std::size_t kResetBackupsKept = 12;

constexpr double ItemRecord::*kPeriodFields[] = {&ItemRecord::period_purchases_qty, &ItemRecord::period_purchases_cost,
                                                 &ItemRecord::period_sales_qty, &ItemRecord::period_sales_amount,
                                                 &ItemRecord::period_cost_of_sales};
constexpr double ItemRecord::*kHistoryFields[] = {&ItemRecord::to_date_sales_qty, &ItemRecord::to_date_sales_amount};

const Reset kPeriodReset{"RESET PERIOD",
                         34,
                         {"This option will set purchases and sales", "period to date fields to zero."},
                         "Reseting Period to Date Values.",
                         kPeriodFields,
                         data::LedgerKind::kPeriodReset,
                         "period"};
const Reset kHistoryReset{"RESET HISTORY",
                          33,
                          {"This option will set history sales ", "amounts to zero."},
                          "Reseting Sales to Date Values.",
                          kHistoryFields,
                          data::LedgerKind::kHistoryReset,
                          "history"};

bool confirmed(data::Session& session, const Reset& reset) {
  auto& video = session.video();
  auto& ui = session.ui;
  video.clear(7, 0);
  video.set_colors(kGreen, 0);
  ui.draw_box(7, 18, 44, 3);
  ui.print_at(8, reset.title_column, reset.title);
  ui.draw_box(10, 18, 44, 4);
  ui.draw_box(13, 18, 44, 3);
  ui.print_at(11, 20, reset.explanation[0]);
  ui.print_at(12, 20, reset.explanation[1]);
  ui.print_at(14, 20, "Do you wish to continue?  (Y/N)");
  const std::string answer = ui.prompt(14, 53, 1, 'A').text;
  return answer == "Y" || answer == "y";
}

enum class Outcome { kReset, kNotReset, kNoBackup };

// Takes a backup, then sets the fields to zero in every item and records
// the reset in the ledger, naming the backup; all in one transaction, which
// holds every other station's writes off from the moment of the backup to
// the end of the reset. A run broken off half-way leaves no item reset and
// no entry. Only the reset fields are stored into each record as it was
// read. The walk is undone when a record cannot be written, or cannot be
// read (the items after it would keep their figures).
Outcome reset_every_item(data::Session& session, const Reset& reset, ui::ProgressCount& progress) {
  data::DataFiles& files = session.files;
  auto& items = files.items;
  if (files.begin_transaction() != 0) return Outcome::kNotReset;
  const platform::DateTime now = session.machine.local_time();
  const std::string backup = data::new_backup_folder(session.machine.files(), now, reset.backup);
  if (!data::take_backup(files, session.machine.files(), backup).empty()) {
    files.abort_transaction();
    return Outcome::kNoBackup;
  }
  recman::Status status = files.get_first(items);
  for (; status == recman::kOk; status = files.get_next(items)) {
    progress.step();
    items.decode();
    for (double ItemRecord::*field : reset.fields) {
      items.working.*field = 0;
      items.store(field);
    }
    if (files.update(items) != recman::kOk) break;
  }
  if (status != recman::kEndOfFile) {
    files.abort_transaction();
    return Outcome::kNotReset;
  }
  data::LedgerWriter ledger(files, now, session.machine.station());
  ledger.add(reset.entry, "", {}, {}, {.reference = data::backup_name(backup)});
  ledger.finish();
  if (files.end_transaction() != recman::kOk) return Outcome::kNotReset;
  data::keep_newest_backups(session.machine.files(), reset.backup, kResetBackupsKept);
  return Outcome::kReset;
}

void run_reset(data::Session& session, const Reset& reset) {
  if (!confirmed(session, reset)) return;
  auto& video = session.video();
  video.clear(7, 0);
  session.ui.print_at(12, 23, reset.notice);
  session.ui.print_at(13, 23, "Please Standby...");
  ui::ProgressCount progress(session.machine, 15, 23, 31, session.files.count(session.files.items));
  switch (reset_every_item(session, reset, progress)) {
    case Outcome::kReset: break;
    case Outcome::kNotReset: data::message_box(session, "ITEMS NOT RESET!"); break;
    case Outcome::kNoBackup: data::message_box(session, "NO BACKUP, ITEMS NOT RESET!"); break;
  }
}

}  // namespace

void period_reset(data::Session& session) { run_reset(session, kPeriodReset); }
void history_reset(data::Session& session) { run_reset(session, kHistoryReset); }

}  // namespace inv::period
