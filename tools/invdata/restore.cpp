// invdata restore BACKUP DIR: puts a backup back into DIR (made when it is
// missing). Refused unless the backup is whole and sound, and while a station
// or another command has DIR's files open. The files it replaces, with their
// journals, are moved into DIR/backups/YYYY-MM-DD-HHMMSS-replaced/ first, a
// backup of their own; each file of the backup is copied beside its place
// and then renamed into it. A restore broken off is finished by running it
// again.
#include <iostream>
#include <stdexcept>
#include <vector>

#include "commands.h"
#include "data/backups.h"
#include "data/file_check.h"
#include "data/settings.h"
#include "open_directory.h"
#include "platform/failure.h"
#include "platform/file_ops.h"
#include "platform/files.h"
#include "recman/stores.h"

namespace inv::invdata {
namespace {

constexpr const char* kCopySuffix = ".restore";

// The files of the backup to put back: the five data files and the settings
// files it holds.
std::vector<std::string> files_to_restore(const std::string& backup, std::size_t& settings) {
  std::vector<std::string> names;
  for (const data::DataFileKind& kind : data::data_file_kinds()) names.push_back(kind.name);
  settings = 0;
  for (const char* name : {data::kTaxSettingsFile, data::kPriceFactorFile}) {
    if (platform::path_exists(backup + "/" + name)) {
      names.emplace_back(name);
      ++settings;
    }
  }
  return names;
}

// Moves the files of DIR that the restore replaces into a new backup folder;
// its path, or an empty text when nothing was there to replace.
std::string keep_replaced(const platform::DirectoryFiles& files, const std::vector<std::string>& names) {
  std::string kept;
  for (const std::string& name : names) {
    for (const std::string& file : {name, name + "-journal"}) {
      if (!platform::path_exists(files.path(file))) continue;
      if (kept.empty()) {
        kept = data::new_backup_folder(files, platform::local_now(), "replaced");
        platform::make_directory(files.path(data::kBackupsFolder));
        platform::make_directory(kept);
      }
      if (!platform::move_file(files.path(file), kept + "/" + file)) {
        throw std::runtime_error(kept + "/" + file + " is there already");
      }
    }
  }
  return kept;
}

}  // namespace

int restore_command(const Arguments& arguments) {
  if (arguments.size() != 2) {
    std::cerr << "usage: invdata restore BACKUP DIR\n";
    return 2;
  }
  const std::string& backup = arguments[0];
  const std::string& directory = arguments[1];
  if (const auto server = recman::server_from_environment()) {
    // A restore replaces a directory's files while no station has them open;
    // what holds a database's stations off is not a lock file.
    std::cerr << "invdata restore: the data files are in the database (schema " << server->schema
              << "); restore into an empty directory without INVENTORY_DATABASE, then copy it into an empty schema "
                 "with invdata migrate\n";
    return 2;
  }
  return reporting_failures("restore", [&] {
    platform::DirectoryFiles backup_files(backup);
    if (std::string fault; !data::data_files_sound(backup_files, fault)) {
      std::cerr << "invdata restore: " << backup << " is not a sound backup (" << fault << "); nothing was restored\n";
      return 1;
    }
    platform::make_directory(directory);
    platform::DirectoryFiles files(directory);
    const auto alone = files.try_lock(data::kFilesInUseLock, platform::LockMode::kExclusive);
    if (!alone) {
      std::cerr << "invdata restore: the files of " << directory
                << " are open at a station or in another command; nothing was restored\n";
      return 1;
    }
    std::size_t settings = 0;
    const std::vector<std::string> names = files_to_restore(backup, settings);
    for (const std::string& name : names) {
      const std::string copy = files.path(name + kCopySuffix);
      platform::remove_path(copy);  // of a restore that was broken off
      platform::copy_file(backup_files.path(name), copy);
    }
    const std::string kept = keep_replaced(files, names);
    for (const std::string& name : names) platform::rename_path(files.path(name + kCopySuffix), files.path(name));

    std::cout << "restored " << backup << " into " << directory << ": " << names.size() - settings << " data files and "
              << settings << " settings files\n";
    if (!kept.empty()) std::cout << "the files they replaced are kept in " << kept << "\n";
    if (std::string fault; !data::data_files_sound(files, fault)) {
      std::cerr << "invdata restore: the files restored are not sound (" << fault << ")\n";
      return 1;
    }
    std::cout << "the files of " << directory << " are checked sound\n";
    return 0;
  });
}

}  // namespace inv::invdata
