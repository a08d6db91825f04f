#include "app/program.h"

#include <optional>
#include <string>

#include "app/menus.h"
#include "data/backups.h"
#include "data/messages.h"
#include "data/settings_files.h"
#include "lookup/lists.h"
#include "platform/failure.h"
#include "recman/sqlite_store.h"
#include "ui/progress.h"

namespace inv::app {

Program::Program(platform::Backend& backend, platform::FileSystem& files, std::chrono::milliseconds lock_wait_limit)
    : Program(backend, files, recman::make_sqlite_store(files), lock_wait_limit) {}

Program::Program(platform::Backend& backend, platform::FileSystem& files, std::unique_ptr<recman::Store> store,
                 std::chrono::milliseconds lock_wait_limit)
    : machine_(backend, files),
      station_wait_(machine_, lock_wait_limit),
      ui_(machine_),
      records_(std::move(store)),
      files_(records_),
      bindings_(files_, settings_, values_),
      forms_(machine_, bindings_, data::screen_fields),
      session_{machine_, ui_, forms_, files_, settings_, values_, {}, {}, lock_wait_limit} {
  records_.watch_lock_waits(&station_wait_);
  forms_.set_list_opener(lookup::form_lists(session_));
}

int Program::run() {
  int status = 1;
  try {
    // The key buffers start blank (DataFile does that).
    session_.start_date = machine_.today();
    session_.report_date = session_.start_date;
    forms_.init_form_engine();
    // A failure while the settings are first written ends the run like any
    // other: there is no way on without them.
    data::read_tax_settings(session_);
    data::read_price_factors(session_);
    if (open_data_files()) {
      main_menu(session_);
      status = 0;
    }
    close_data_files();
    if (status == 0) {
      machine_.video().clear(7, 0);
    }
    machine_.end();
  } catch (const platform::Failure& failure) {
    exit_detail_ = failure.detail();
    try {
      data::general_error_handling(session_, failure.code());
      close_data_files();
      machine_.end();
    } catch (const platform::Failure&) {
      // A failure inside the error handling ends the program at once.
    }
    status = 1;
  }
  return status;
}

void Program::keep_open_failure(recman::Status status) { exit_detail_ = files_.failure(status).detail(); }

bool Program::open_data_files() {
  files_in_use_ = data::hold_files_in_use(machine_.files());
  if (!files_in_use_) {
    machine_.video().clear();
    data::message_box(session_, "FILES ARE BEING RESTORED!");
    return false;
  }
  // Files made before the lists could be searched by words get their
  // index as they are opened, once, under a notice and a count of the
  // records of each file indexed.
  std::optional<ui::ProgressCount> count;
  recman::IndexProgress progress;
  if (data::lacks_text_index(files_, files_.items) || data::lacks_text_index(files_, files_.suppliers)) {
    machine_.video().clear(7, 0);
    machine_.video().set_colors(6, 0);
    ui_.draw_box(11, 17, 46, 5);
    ui_.print_at(12, 20, "Preparing the item and supplier lists");
    progress = [&](std::int64_t done, std::int64_t total) {
      if (done == 1) {
        ui_.print_at(14, 18, std::string(44, ' '));
        count.emplace(machine_, 14, 18, 44, total);
      }
      count->step();
    };
    machine_.show();
  }
  if (const recman::Status status = files_.open(files_.items, progress); status != 0) {
    keep_open_failure(status);
    machine_.video().clear();
    data::message_box(session_, "BTRIEVE FILE NOT FOUND!");
    return false;
  }
  struct Later {
    data::DataFile& file;
    const char* message;
  };
  const Later later[] = {{files_.sales, "   SALES FILE NOT FOUND!      "},
                         {files_.purchases, "   PURCHASES FILE NOT FOUND!  "},
                         {files_.suppliers, "  SUPPLIER FILE NOT FOUND!"}};
  for (const auto& [file, message] : later) {
    if (const recman::Status status = files_.open(file, progress); status != 0) {
      keep_open_failure(status);
      ui_.print_at(23, 20, message);
      machine_.video().new_line();
      return false;
    }
  }
  if (data::open_ledger(files_) != 0) {
    ui_.print_at(23, 20, "   LEDGER FILE NOT FOUND!     ");
    machine_.video().new_line();
    return false;
  }
  return true;
}

void Program::close_data_files() {
  // Files that are not open answer with a status, which nobody examines.
  files_.close(files_.sales);
  files_.close(files_.purchases);
  files_.close(files_.items);
  files_.close(files_.suppliers);
  files_.close(files_.ledger);
  files_.stop();
  files_in_use_.reset();
}

}  // namespace inv::app
