// A directory's data files as a command of invdata opens them: held in use
// as the program holds them, so that no restore replaces them meanwhile.
// And how such a command reports what stopped it.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "data/data_files.h"
#include "platform/files.h"
#include "recman/record_manager.h"

namespace inv::invdata {

// The shared lock on the files in use; throws std::runtime_error while a
// restore holds them.
std::unique_ptr<platform::FileLock> hold_in_use(platform::FileSystem& files, const std::string& directory);

// A record manager's status as the messages name it: what it means where
// that helps the user, then its number ("held by another station, status 85").
std::string status_text(recman::Status status);
// The error of a data file that cannot be opened, naming its path.
std::runtime_error open_failure(const std::string& path, recman::Status status);

// Runs a command's work and returns its exit status; a failure or an error
// it throws is written to the error output after "invdata COMMAND: ", and
// the status is then 1.
int reporting_failures(const char* command, const std::function<int()>& work);

class OpenDirectory {
 public:
  // Throws std::runtime_error while a restore holds the files.
  explicit OpenDirectory(const std::string& directory);
  // Closes what is open and stops the record manager.
  ~OpenDirectory();
  OpenDirectory(const OpenDirectory&) = delete;
  OpenDirectory& operator=(const OpenDirectory&) = delete;

  platform::DirectoryFiles& files() { return files_; }
  data::DataFiles& data() { return data_; }
  // Opens one data file (the ledger is made when it is missing); throws
  // std::runtime_error naming it when it cannot be opened.
  void open(data::DataFile& file);
  // The five of them.
  void open_all();

 private:
  platform::DirectoryFiles files_;
  std::unique_ptr<platform::FileLock> in_use_;
  recman::RecordManager manager_;
  data::DataFiles data_;
};

}  // namespace inv::invdata
