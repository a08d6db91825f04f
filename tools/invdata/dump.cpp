// invdata dump FILE: every record, in key order, one line each.
#include <iostream>
#include <vector>

#include "commands.h"
#include "data_store.h"
#include "file_kinds.h"
#include "open_directory.h"
#include "platform/failure.h"
#include "platform/files.h"

namespace inv::invdata {
// Returns 2 for a wrong argument count, 1 for a failure and 0 once the records run out. Records
// are printed as they are read, so a run that fails midway has already written some of them.
int dump_command(const Arguments& arguments) {
  if (arguments.size() != 1) {
    std::cerr << "usage: invdata dump FILE\n";
    return 2;
  }
  const std::string& path = arguments[0];
  const auto slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The slash stays with the directory, so a file in the root gives "/" and not an empty text.
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  // The record manager takes a file name that ends at the first blank.
  if (name.empty() || name.find(' ') != std::string::npos) {
    std::cerr << "invdata: " << path << ": a data file's name has no blanks\n";
    return 1;
  }

  platform::DirectoryFiles files(directory);
  // Declared before the manager and so released after it, which keeps the directory held for the
  // whole dump.
  std::unique_ptr<platform::FileLock> in_use;
  if (reporting_failures("dump", [&] {
        in_use = hold_in_use(files, directory);
        return 0;
      }) != 0) {
    return 1;
  }
  recman::RecordManager manager(open_store(files));
  std::vector<std::uint8_t> position(recman::kPositionBlockSize, ' ');
  std::vector<std::uint8_t> key_buffer(name.begin(), name.end());
  std::vector<std::uint8_t> record;
  std::uint16_t length = 0;
  recman::Status status = manager.call(recman::kOpen, position, record, length, key_buffer, 0);
  if (status != recman::kOk) {
    std::cerr << "invdata: " << path << ": " << status_text(status) << "\n";
    return 1;
  }
  // The open left the record length in `length`; the buffer takes that size before the first read.
  record.assign(length, ' ');
  // Get First and Get Next take no key.
  key_buffer.clear();
  const FileKind* kind = kind_of(name, length);
  for (status = manager.call(recman::kGetFirst, position, record, length, key_buffer, 0); status == recman::kOk;
       status = manager.call(recman::kGetNext, position, record, length, key_buffer, 0)) {
    if (kind != nullptr) {
      kind->write_record(record, std::cout);
    } else {
      std::cout << "data=" << hex(record);
    }
    std::cout << "\n";
  }
  manager.call(recman::kClose, position, record, length, key_buffer, 0);
  // End of file is the one normal way out of the loop. The close does not change `status`, so this
  // still tests the last read.
  if (status != recman::kEndOfFile) {
    std::cerr << "invdata: " << path << ": reading stopped: " << status_text(status) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace inv::invdata
