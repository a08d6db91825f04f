// Files named by path, for the utilities that work on a directory from
// outside the program: sizes, directories, moves, and new files that appear
// whole or not at all. Errors throw Failure with the errno's failure code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace inv::platform {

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
