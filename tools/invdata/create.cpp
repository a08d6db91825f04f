// invdata create [DIR]: the five empty data files.
#include <algorithm>
#include <iostream>

#include "commands.h"
#include "data/data_files.h"
#include "data/file_check.h"
#include "data_store.h"
#include "file_kinds.h"
#include "open_directory.h"
#include "platform/failure.h"

namespace inv::invdata {

int create_command(const Arguments& arguments) {
  if (arguments.size() > 1) {
    std::cerr << "usage: invdata create [DIR]\n";
    return 2;
  }
  const std::string directory = arguments.empty() ? "." : arguments[0];
  platform::DirectoryFiles files(directory);
  const auto store = open_store(files);
  std::vector<data::CreatedFile> created;
  // A platform failure ends the command at once with status 1. Trouble with a single file comes
  // back as that file's status and is dealt with in the loop below.
  try {
    created = data::create_data_files(*store);
  } catch (const platform::Failure& failure) {
    std::cerr << "invdata: " << failure.what() << "\n";
    return 1;
  }

  int exit_status = 0;
  for (const auto& file : created) {
    const auto kinds = file_kinds();
    // The pointer goes into `kinds`, which is a named local so that it lasts for the whole pass.
    // The search result is used without a test, so each created name has to be one that
    // file_kinds() lists.
    const FileKind* kind =
        &*std::find_if(kinds.begin(), kinds.end(), [&](const FileKind& k) { return file.name == k.file_name; });
    if (file.status == recman::kOk) {
      std::cout << file.name << ": created, " << describe(kind->definition) << "\n";
      continue;
    }
    // Whatever is neither created nor already there counts as a failure. The loop goes on, so the
    // user sees the outcome for each file and not just the first that failed.
    if (file.status != recman::kFileExists) {
      std::cout << file.name << ": not created: "
                << (file.status == recman::kFileNotFound ? "no directory " + directory : status_text(file.status))
                << "\n";
      exit_status = 1;
      continue;
    }
    // A file that was there is left alone, but it must be the right one.
    recman::FileDefinition found;
    // A file that fits its kind leaves the exit status alone, so running the command a second time
    // on a good directory still returns 0.
    const recman::Status status = store->read_definition(file.name, found);
    if (status == recman::kOk && data::fits_kind(found, kind->definition)) {
      std::cout << file.name << ": already there, left as it is\n";
    } else {
      std::cout << file.name << ": already there but not a data file of " << kind->contents << " ("
                << (status == recman::kOk ? describe(found) : "not a data file") << "), left as it is\n";
      exit_status = 1;
    }
  }
  return exit_status;
}

}  // namespace inv::invdata
