// Backups of the business: the five data files, copied by the record
// manager as they stood at one moment, and the two settings files, each
// copied under the lock its writers take. A backup is written under a name
// of its own beside its folder, checked as the data-file check does, and
// only then renamed to its folder: a backup folder always holds a whole,
// sound backup.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "data/data_files.h"
#include "platform/files.h"
#include "platform/station.h"

namespace inv::data {

// The folder of the directory where backups go.
inline constexpr const char* kBackupsFolder = "backups";

// A new folder for a backup taken at `when`: backups/YYYY-MM-DD-HHMMSS in
// the directory of `files`, followed by "-" and `what` when given, and by a
// number when that name is taken.
std::string new_backup_folder(const platform::FileSystem& files, const platform::DateTime& when,
                              std::string_view what = {});

// The last part of a backup folder's path: the name a ledger entry gives it.
std::string backup_name(const std::string& folder);

// Takes a backup of the files `data` has open, which must be all five, and
// of the settings files of `files` into `folder`, which must not exist (its
// parent is made when it is missing). Inside a transaction, take it before
// the transaction changes anything. Returns an empty text when the backup
// is taken and sound, else what stopped it; nothing of it is left then.
std::string take_backup(DataFiles& data, platform::FileSystem& files, const std::string& folder);

// Removes the oldest of the backups whose names new_backup_folder made with
// `what`, so that the newest `keep` of them are left.
void keep_newest_backups(const platform::FileSystem& files, std::string_view what, std::size_t keep);

// Every program and utility that opens a directory's data files holds this
// lock shared for as long as it has them, and a restore takes it exclusive:
// a restore never replaces files that a station has open.
inline constexpr const char* kFilesInUseLock = "MQINVUSE.LCK";
// The shared lock; null while a restore holds the files. Where the lock file
// cannot be made (a directory that may not be written) it is an empty lock:
// no restore can write there either.
std::unique_ptr<platform::FileLock> hold_files_in_use(platform::FileSystem& files);

}  // namespace inv::data
