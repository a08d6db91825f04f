// The program's files: the settings files, the screen images and the
// printer file, all named by bare name in the working directory. Errors are
// mapped to failure codes here. Tests substitute their own FileSystem to
// inject faults.
#pragma once

#include <string>
#include <string_view>

namespace inv::platform {

struct FileRead {
  int failure = 0;  // 0 when the file was read, else its failure code
  std::string bytes;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Reads a whole file; a missing file gives kFileNotFound.
  virtual FileRead read(const std::string& name) = 0;
  // Replaces a file so that it holds either its old or its new contents
  // whatever happens: written to a temporary file beside it, synced, then
  // renamed over it. Throws Failure.
  virtual void replace(const std::string& name, std::string_view contents) = 0;
  // Appends to a file, creating it when missing. Throws Failure.
  virtual void append(const std::string& name, std::string_view bytes) = 0;
  // The path under which a bare name is found (for the record manager).
  virtual std::string path(const std::string& name) const = 0;
};

// Files in one directory of the real file system.
class DirectoryFiles : public FileSystem {
 public:
  explicit DirectoryFiles(std::string directory = ".");

  FileRead read(const std::string& name) override;
  void replace(const std::string& name, std::string_view contents) override;
  void append(const std::string& name, std::string_view bytes) override;
  std::string path(const std::string& name) const override;

 private:
  std::string directory_;
};

}  // namespace inv::platform
