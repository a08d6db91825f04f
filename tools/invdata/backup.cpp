// invdata backup DIR [DEST]: a backup of the directory's five data files and
// its two settings files, taken while stations may be working, into DEST or
// else DIR/backups/YYYY-MM-DD-HHMMSS/; checked before it is said to be taken.
#include <iostream>
#include <stdexcept>

#include "commands.h"
#include "data/backups.h"
#include "open_directory.h"
#include "platform/failure.h"

namespace inv::invdata {

int backup_command(const Arguments& arguments) {
  if (arguments.empty() || arguments.size() > 2) {
    std::cerr << "usage: invdata backup DIR [DEST]\n";
    return 2;
  }
  return reporting_failures("backup", [&] {
    OpenDirectory directory(arguments[0]);
    directory.open_all();
    const std::string destination =
        arguments.size() == 2 ? arguments[1] : data::new_backup_folder(directory.files(), platform::local_now());
    if (const std::string problem = data::take_backup(directory.data(), directory.files(), destination);
        !problem.empty()) {
      std::cerr << "invdata backup: " << problem << "; no backup was taken\n";
      return 1;
    }
    std::cout << "backup of " << arguments[0] << " taken into " << destination << ", checked sound\n";
    return 0;
  });
}

}  // namespace inv::invdata
