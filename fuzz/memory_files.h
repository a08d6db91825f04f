// Files held in memory, for fuzz targets that hand the program bytes of
// their own choosing without touching the disk.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/failure.h"
#include "platform/files.h"

namespace inv::fuzz {

class MemoryFiles : public platform::FileSystem {
 public:
  std::map<std::string, std::string> files;

  platform::FileRead read(const std::string& name) override {
    auto it = files.find(name);
    if (it == files.end()) return {platform::kFileNotFound, {}};
    return {platform::kNone, it->second};
  }
  void replace(const std::string& name, std::string_view contents) override { files[name] = contents; }
  void append(const std::string& name, std::string_view bytes) override { files[name] += bytes; }
  // No data file is ever found here.
  std::string path(const std::string& name) const override { return "/nonexistent/" + name; }
  std::unique_ptr<platform::FileLock> try_lock(const std::string&, platform::LockMode) override {
    return std::make_unique<platform::FileLock>();  // one process: nobody else to exclude
  }
};

}  // namespace inv::fuzz
