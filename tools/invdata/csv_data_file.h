// A data file of any of the five record types, named by its path and opened
// through the record manager on its own, for export and import.
#pragma once

#include <memory>
#include <string>

#include "csv_records.h"
#include "data/data_files.h"
#include "platform/files.h"
#include "recman/record_manager.h"

namespace inv::invdata {

class ShapedDataFile {
 public:
  // Opens the file; throws std::runtime_error saying why when it is missing,
  // not a data file, of none of the five record types or cannot be opened.
  explicit ShapedDataFile(const std::string& path);
  // Closes the file and stops the record manager.
  ~ShapedDataFile();
  ShapedDataFile(const ShapedDataFile&) = delete;
  ShapedDataFile& operator=(const ShapedDataFile&) = delete;

  const RecordShape& shape() const { return *shape_; }
  const std::string& path() const { return path_; }
  data::DataFiles& calls() { return calls_; }
  // The buffers of the file: the record read lands in file().buffer.
  data::DataFile& file() { return file_; }

 private:
  std::string path_;
  platform::DirectoryFiles directory_;
  const RecordShape* shape_;
  std::unique_ptr<platform::FileLock> in_use_;
  recman::RecordManager manager_;
  data::DataFiles calls_;
  data::DataFile file_;
};

}  // namespace inv::invdata
