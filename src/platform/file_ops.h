// Files named by path, for the record manager and for the utilities that
// work on a directory from outside the program: what stands at a path,
// sizes, directories, moves, and new files that appear whole or not at all.
// Errors throw Failure with the errno's failure code.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

namespace inv::platform {

// What stands at a path, links followed.
struct PathStatus {
  enum class Kind {
    kMissing,     // no such file, or no such directory on the way
    kUnreadable,  // it cannot be looked at
    kRegular,
    kOther,  // a directory, a device, ...
  };
  Kind kind = Kind::kMissing;
  std::uint64_t size = 0;
  // Two paths with the same device and inode name one file.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  bool exists() const { return kind == Kind::kRegular || kind == Kind::kOther; }
};
PathStatus path_status(const std::string& path);

// kNone when the file or directory at path may be written; else the failure
// code of why not.
FailureCode write_access(const std::string& path);

// Makes a new file at path that nobody ever sees half made. The name is
// taken first, so that no other file can appear under it meanwhile; `build`
// then writes the whole file under a temporary name beside it (with the
// permissions any new file gets there), which replaces the taken name in
// one rename. Returns kExists, leaving the file there alone, when the name
// is taken, and kNoDirectory when there is no directory to hold it. When
// `build` throws, or a step fails (a Failure), nothing is left behind: not
// the name, not the temporary file, nor the files `build` left beside it,
// named by the temporary name and one of `side_suffixes`.
enum class Created { kCreated, kExists, kNoDirectory };
Created create_whole_file(const std::string& path, const std::function<void(const std::string& building)>& build,
                          std::initializer_list<std::string_view> side_suffixes = {});

// The size of a file; none when it does not exist.
std::optional<std::uint64_t> file_size(const std::string& path);
// True when anything, a file or a directory, has the name.
bool path_exists(const std::string& path);
// Makes a directory unless it is there already.
void make_directory(const std::string& path);
// The names in a directory, sorted; none when it is missing or not one.
std::vector<std::string> directory_names(const std::string& path);
// Moves a file to a name in the same file system and makes the move durable.
// Returns false, moving nothing, when `to` exists already.
bool move_file(const std::string& from, const std::string& to);
// Renames a file or a directory, replacing a file of the new name, and makes
// the rename durable.
void rename_path(const std::string& from, const std::string& to);
// Removes a file, or a directory with everything in it; nothing when missing.
void remove_path(const std::string& path);
// Writes a copy of a file's bytes to `to`, which must not exist, and syncs it.
void copy_file(const std::string& from, const std::string& to);
// Makes the names made, renamed and removed in a directory durable.
void sync_directory(const std::string& path);

// A file written whole or not at all. Its bytes go to a temporary file beside
// it, with a name of its own so that two writers never share one; commit()
// syncs it and renames it over the target. A file never committed is
// removed when the object goes. Either commit() or close() ends the writing.
class NewFile {
 public:
  explicit NewFile(const std::string& path);
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  void write(std::string_view bytes);
  void commit();
  // Writes what is collected and closes the temporary file, which another
  // program may then read; it is still removed when the object goes.
  void close();
  const std::string& temporary_path() const { return temporary_; }

 private:
  void write_pending();

  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  std::string pending_;
  bool committed_ = false;
};

}  // namespace inv::platform
