#include "data/backups.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "data/file_check.h"
#include "data/settings.h"
#include "platform/failure.h"
#include "platform/file_ops.h"

namespace inv::data {
namespace {

// The settings files and the locks their writers hold while they change them.
struct SettingsFile {
  const char* name;
  const char* lock;
};
constexpr SettingsFile kSettingsFiles[] = {{kTaxSettingsFile, kTaxSettingsLock}, {kPriceFactorFile, kPriceFactorLock}};

// A writer holds its lock for the moment it takes to replace one line.
constexpr int kLockWaitMilliseconds = 5000;
constexpr int kLockPauseMilliseconds = 10;

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The shared lock of a settings file, waited for; null when a writer holds
// it past the wait. A lock file that cannot be made is no lock at all: no
// writer can have it either.
std::unique_ptr<platform::FileLock> settings_lock(platform::FileSystem& files, const char* lock, bool& waited_out) {
  waited_out = false;
  for (int waited = 0;; waited += kLockPauseMilliseconds) {
    std::unique_ptr<platform::FileLock> held;
    try {
      held = files.try_lock(lock, platform::LockMode::kShared);
    } catch (const platform::Failure&) {
      return nullptr;
    }
    if (held || waited >= kLockWaitMilliseconds) {
      waited_out = !held;
      return held;
    }
    platform::pause_for(kLockPauseMilliseconds);
  }
}

// Copies the settings files that exist into the folder; the problem, or an
// empty text.
std::string copy_settings(platform::FileSystem& files, const std::string& folder) {
  platform::DirectoryFiles copies(folder);
  for (const SettingsFile& settings : kSettingsFiles) {
    bool waited_out = false;
    const auto lock = settings_lock(files, settings.lock, waited_out);
    if (waited_out) return std::string(settings.name) + " is being written by another station";
    const platform::FileRead read = files.read(settings.name);
    if (read.failure == platform::kFileNotFound) continue;
    if (read.failure != 0)
      return std::string(settings.name) + " cannot be read (failure " + std::to_string(platform::number(read.failure)) +
             ")";
    copies.replace(settings.name, read.bytes);
  }
  return {};
}

std::string copy_problem(recman::Status status) {
  switch (status) {
    case recman::kFileExists: return "a copy is there already";
    case recman::kFileNotFound: return "its folder is missing";
    case recman::kTransactionError: return "another station held the files too long";
    default: return "the data files cannot be copied (status " + std::to_string(recman::number(status)) + ")";
  }
}

// Backup folder names: YYYY-MM-DD-HHMMSS, then "-what", then "-N".
bool made_for(std::string_view name, std::string_view what) {
  constexpr std::string_view kStamp = "9999-99-99-999999";
  if (name.size() < kStamp.size() + 1 + what.size()) return false;
  for (std::size_t i = 0; i < kStamp.size(); ++i) {
    if (kStamp[i] == '9' ? !std::isdigit(static_cast<unsigned char>(name[i])) : name[i] != kStamp[i]) return false;
  }
  std::string_view rest = name.substr(kStamp.size());
  if (rest.substr(0, what.size() + 1) != "-" + std::string(what)) return false;
  rest.remove_prefix(what.size() + 1);
  if (rest.empty()) return true;
  return rest.size() > 1 && rest[0] == '-' &&
         std::all_of(rest.begin() + 1, rest.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

std::string backup_name(const std::string& folder) {
  const auto slash = folder.rfind('/');
  return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

std::string new_backup_folder(const platform::FileSystem& files, const platform::DateTime& when,
                              std::string_view what) {
  // MM-DD-YYYY and HH:MM:SS make YYYY-MM-DD-HHMMSS, which sorts in time order.
  const std::string& d = when.date;
  const std::string& t = when.time;
  std::string name = d.substr(6, 4) + "-" + d.substr(0, 2) + "-" + d.substr(3, 2) + "-" + t.substr(0, 2) +
                     t.substr(3, 2) + t.substr(6, 2);
  if (!what.empty()) name += "-" + std::string(what);
  // A number past every one taken in that second: numbers freed by removed
  // backups are not given again, so that the names keep the order the
  // backups were taken in.
  const std::string backups = files.path(kBackupsFolder);
  int highest = 0;
  for (std::string taken : platform::directory_names(backups)) {
    if (taken.ends_with(".part")) taken.resize(taken.size() - 5);
    if (taken == name) highest = std::max(highest, 1);
    if (!taken.starts_with(name + "-")) continue;
    const std::string number = taken.substr(name.size() + 1);
    if (!number.empty() && number.size() < 6 &&
        std::all_of(number.begin(), number.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
      highest = std::max(highest, std::stoi(number));
    }
  }
  return backups + "/" + name + (highest == 0 ? "" : "-" + std::to_string(highest + 1));
}

std::string take_backup(DataFiles& data, platform::FileSystem& files, const std::string& folder) {
  if (platform::path_exists(folder)) return folder + " is there already";
  // Written here first; renamed to the folder once it is whole and sound.
  const std::string building = folder + ".part";
  try {
    platform::make_directory(folder_of(folder));
    platform::remove_path(building);  // left by a backup that was broken off
    platform::make_directory(building);
    std::string problem;
    if (const recman::Status status = data.back_up(building); status != recman::kOk) problem = copy_problem(status);
    // Where the data files keep the settings the copy has them already.
    if (problem.empty() && !data.keeps_settings()) problem = copy_settings(files, building);
    if (problem.empty()) {
      platform::DirectoryFiles copy(building);
      std::string fault;
      if (!data_files_sound(copy, fault)) problem = "the copy is not sound: " + fault;
    }
    if (!problem.empty()) {
      platform::remove_path(building);
      return problem;
    }
    platform::sync_directory(building);
    platform::rename_path(building, folder);
    return {};
  } catch (const platform::Failure& failure) {
    try {
      platform::remove_path(building);
    } catch (const platform::Failure&) {
      // What cannot be removed stays under its temporary name, never as a backup.
    }
    return failure.what();
  }
}

void keep_newest_backups(const platform::FileSystem& files, std::string_view what, std::size_t keep) {
  const std::string backups = files.path(kBackupsFolder);
  std::vector<std::string> made;
  for (const std::string& name : platform::directory_names(backups)) {
    if (made_for(name, what)) made.push_back(name);
  }
  // The names sort in the order the backups were taken, except that a
  // numbered one of the same second comes after the one without a number.
  std::sort(made.begin(), made.end(), [&](const std::string& a, const std::string& b) {
    const std::size_t base = 17 + 1 + what.size();
    if (a.compare(0, base, b, 0, base) != 0) return a < b;
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
  });
  for (std::size_t i = 0; i + keep < made.size(); ++i) platform::remove_path(backups + "/" + made[i]);
}

std::unique_ptr<platform::FileLock> hold_files_in_use(platform::FileSystem& files) {
  try {
    return files.try_lock(kFilesInUseLock, platform::LockMode::kShared);
  } catch (const platform::Failure&) {
    return std::make_unique<platform::FileLock>();
  }
}

}  // namespace inv::data
