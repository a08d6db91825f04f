// The program object: owns every piece of state that exists once (the
// machine, the record manager and the data files, the settings, the form
// engine and its bound values), runs the start-up, the main menu and the
// exit. main() creates one; so does every scenario test.
#pragma once

#include <memory>

#include "data/data_files.h"
#include "data/form_bindings.h"
#include "data/session.h"
#include "data/settings.h"
#include "forms/engine.h"
#include "platform/backend.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "recman/record_manager.h"
#include "ui/ui.h"

namespace inv::app {

class Program {
 public:
  Program(platform::Backend& backend, platform::FileSystem& files);

  // Start-up, the main menu until choice 7, and the exit. Returns the
  // process exit status: 0 after choice 7, 1 when a data file could not be
  // opened or a failure ended the run.
  int run();

  data::Session& session() { return session_; }

 private:
  bool open_data_files();
  void close_data_files();

  platform::Machine machine_;
  // Held shared while the data files are open, so that no restore replaces them.
  std::unique_ptr<platform::FileLock> files_in_use_;
  ui::Ui ui_;
  recman::RecordManager records_;
  data::DataFiles files_;
  data::Settings settings_;
  data::FormValues values_;
  data::FormBindings bindings_;
  forms::FormEngine forms_;
  data::Session session_;
};

}  // namespace inv::app
