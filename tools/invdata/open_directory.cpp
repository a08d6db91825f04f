/*
 * Opens the data files of one directory under a lock kept for the whole life of the object, and
 * turns what goes wrong into one line on the error output. The lock is taken before the store is
 * opened, and a refused lock or file is thrown as an exception. A command that runs its work
 * inside reporting_failures() gets such an exception printed under its own name and ends with
 * status 1.
 */
#include "open_directory.h"

#include <iostream>
#include <stdexcept>

#include "data/backups.h"
#include "data_store.h"
#include "platform/failure.h"

namespace inv::invdata {

std::unique_ptr<platform::FileLock> hold_in_use(platform::FileSystem& files, const std::string& directory) {
  auto lock = data::hold_files_in_use(files);
  if (!lock) throw std::runtime_error(directory + ": a restore is putting the files back; try again when it is done");
  return lock;
}

std::string status_text(recman::Status status) {
  const std::string number = "status " + std::to_string(recman::number(status));
  switch (status) {
    case recman::kFileNotFound: return "no such file, " + number;
    case recman::kNotADataFile: return "not a data file, " + number;
    case recman::kIoError: return "cannot be read, " + number;
    case recman::kFileLocked: return "held by another station, " + number;
    default: return number;
  }
}

std::runtime_error open_failure(const std::string& path, recman::Status status) {
  return std::runtime_error(path + ": cannot be opened (" + status_text(status) + ")");
}

// A status the work returns itself passes through unchanged; only an exception becomes 1. The
// first handler is the one that can add the failure's code to the message.
int reporting_failures(const char* command, const std::function<int()>& work) {
  try {
    return work();
  } catch (const platform::Failure& failure) {
    std::cerr << "invdata " << command << ": " << failure.what() << " (failure " << failure.code() << ")\n";
  } catch (const std::exception& error) {
    std::cerr << "invdata " << command << ": " << error.what() << "\n";
  }
  return 1;
}

// Members are built in the order the class declares them, which puts the lock before the store;
// they are destroyed in reverse, so the lock outlives the data files and the manager. Moving
// in_use_ below manager_ would break both.
OpenDirectory::OpenDirectory(const std::string& directory)
    : files_(directory), in_use_(hold_in_use(files_, directory)), manager_(open_store(files_)), data_(manager_) {}

// Goes through all five files, whether or not open() was called for each.
OpenDirectory::~OpenDirectory() {
  for (data::DataFile* file :
       {static_cast<data::DataFile*>(&data_.items), static_cast<data::DataFile*>(&data_.sales),
        static_cast<data::DataFile*>(&data_.purchases), static_cast<data::DataFile*>(&data_.suppliers),
        static_cast<data::DataFile*>(&data_.ledger)}) {
    data_.close(*file);
  }
  data_.stop();
}

void OpenDirectory::open(data::DataFile& file) {
  // The ledger is recognised by its address, so the file passed must be a member of this object's
  // own data(); those are also the ones the destructor closes.
  const recman::Status status = &file == &data_.ledger ? data::open_ledger(data_) : data_.open(file);
  if (status != recman::kOk) {
    throw open_failure(files_.path(file.name), status);
  }
}

// The first file that fails throws, and those after it stay unopened.
void OpenDirectory::open_all() {
  open(data_.items);
  open(data_.sales);
  open(data_.purchases);
  open(data_.suppliers);
  open(data_.ledger);
}

}  // namespace inv::invdata
