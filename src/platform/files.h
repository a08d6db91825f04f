// The program's files: the settings files, the screen images and the
// printer file, all named by bare name in the working directory. Errors are
// mapped to failure codes here. Tests substitute their own FileSystem to
// inject faults.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/failure.h"

namespace inv::platform {

struct FileRead {
  FailureCode failure = kNone;  // kNone when the file was read
  std::string bytes;
  std::string reason;  // with a failure: the file and the system's reason
};

// A lock on a lock file of its own, held until the object is destroyed.
// Every copy of the program that uses a shared file takes the same lock
// file's lock, so that two stations never interleave their changes. Lock
// files are never data files: closing any descriptor of a file that SQLite
// has open would drop SQLite's own locks on it.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

enum class LockMode { kShared, kExclusive };

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Reads a whole file; a missing file gives kFileNotFound.
  virtual FileRead read(const std::string& name) = 0;
  // Replaces a file so that it holds either its old or its new contents
  // whatever happens: written to a temporary file of this call's own beside
  // it, synced, then renamed over it; the new file keeps the old one's mode.
  // A file made read-only is not replaced (kAccessDenied). Throws Failure.
  virtual void replace(const std::string& name, std::string_view contents) = 0;
  // Appends to a file, creating it when missing. Throws Failure.
  virtual void append(const std::string& name, std::string_view bytes) = 0;
  // The path under which a bare name is found (for the record manager).
  virtual std::string path(const std::string& name) const = 0;
  // Takes the lock of a lock file, making the file when it is missing,
  // without waiting: null while another holder's lock stands in the way.
  // Throws Failure when the lock file cannot be made or opened.
  virtual std::unique_ptr<FileLock> try_lock(const std::string& name, LockMode mode) = 0;
};

// A file read from its start in pieces, for one too large to hold whole.
class InputFile {
 public:
  // Opens the file at the path; throws Failure when it cannot be opened.
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Appends up to `most` of the next bytes to `into`: the number appended,
  // 0 at the end of the file. Throws Failure when the file cannot be read.
  std::size_t read_into(std::string& into, std::size_t most);
  // The size of the file when it was opened.
  std::int64_t size() const { return size_; }

 private:
  std::string path_;
  int fd_;
  std::int64_t size_ = 0;
};

// True when the process's standard error is a terminal, where a command
// may show a progress line that a log or a pipe should not get.
bool error_output_is_terminal();

// Files in one directory of the real file system.
class DirectoryFiles : public FileSystem {
 public:
  explicit DirectoryFiles(std::string directory = ".");

  FileRead read(const std::string& name) override;
  void replace(const std::string& name, std::string_view contents) override;
  void append(const std::string& name, std::string_view bytes) override;
  std::string path(const std::string& name) const override;
  std::unique_ptr<FileLock> try_lock(const std::string& name, LockMode mode) override;

 private:
  std::string directory_;
};

// Takes a lock as try_lock does, trying again, a few milliseconds apart, for
// as long as keep_waiting (told the time waited so far) says so: null when
// it never came free. Throws what try_lock throws.
std::unique_ptr<FileLock> wait_for_lock(FileSystem& files, const std::string& name, LockMode mode,
                                        const std::function<bool(std::chrono::milliseconds waited)>& keep_waiting);
// The same, trying until `limit` has passed.
std::unique_ptr<FileLock> wait_for_lock(FileSystem& files, const std::string& name, LockMode mode,
                                        std::chrono::milliseconds limit);

}  // namespace inv::platform
