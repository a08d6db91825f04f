// The program object: owns every piece of state that exists once (the
// machine, the record manager and the data files, the settings, the form
// engine and its bound values), runs the start-up, the main menu and the
// exit. main() creates one; so does every scenario test.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "data/data_files.h"
#include "data/form_bindings.h"
#include "data/session.h"
#include "data/settings.h"
#include "data/station_waits.h"
#include "forms/engine.h"
#include "platform/backend.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "recman/record_manager.h"
#include "recman/store.h"
#include "ui/ui.h"

namespace inv::app {

class Program {
 public:
  // On the data files in the directory of `files`. lock_wait_limit: how
  // long a lock another station holds is waited for before the work that
  // waits gives up.
  Program(platform::Backend& backend, platform::FileSystem& files,
          std::chrono::milliseconds lock_wait_limit = data::kLockWaitLimit);
  // On the data files of a store chosen by the caller.
  Program(platform::Backend& backend, platform::FileSystem& files, std::unique_ptr<recman::Store> store,
          std::chrono::milliseconds lock_wait_limit = data::kLockWaitLimit);

  // Start-up, the main menu until choice 7, and the exit. Returns the
  // process exit status: 0 after choice 7, 1 when a data file could not be
  // opened or a failure ended the run.
  int run();

  data::Session& session() { return session_; }
  // When a failure or a data file that would not open ended the run: the
  // file and the reason ("MQINVMAS.DAT: database disk image is malformed"),
  // for a line after the terminal is given back. Empty otherwise.
  const std::string& exit_detail() const { return exit_detail_; }

 private:
  bool open_data_files();
  // Keeps why a data file would not open, for the exit detail.
  void keep_open_failure(recman::Status status);
  void close_data_files();

  platform::Machine machine_;
  // Held shared while the data files are open, so that no restore replaces them.
  std::unique_ptr<platform::FileLock> files_in_use_;
  data::StationWait station_wait_;
  ui::Ui ui_;
  recman::RecordManager records_;
  data::DataFiles files_;
  data::Settings settings_;
  data::FormValues values_;
  data::FormBindings bindings_;
  forms::FormEngine forms_;
  data::Session session_;
  std::string exit_detail_;
};

}  // namespace inv::app
