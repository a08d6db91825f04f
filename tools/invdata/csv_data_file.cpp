/*
 * Opens a single data file by its path without being told its record type. The file's definition
 * is read first and matched to a record shape; only then is the directory marked as in use, the
 * record manager set up and the file's buffers sized from that shape. Members are built in the
 * order the class declares them, and each step uses earlier ones, so that order must be kept.
 */
#include "csv_data_file.h"

#include <filesystem>
#include <stdexcept>

#include "data_store.h"
#include "open_directory.h"

namespace inv::invdata {
namespace {

// The reference is to an entry of the shape table, which lasts as long as the program, so it may
// be kept as a pointer.
const RecordShape& shape_at(platform::FileSystem& directory, const std::string& path) {
  recman::FileDefinition definition;
  const recman::Status status =
      open_store(directory)->read_definition(std::filesystem::path(path).filename().string(), definition);
  if (status != recman::kOk) throw std::runtime_error(path + ": " + status_text(status));
  const RecordShape* shape = shape_of(definition);
  if (shape == nullptr) throw std::runtime_error(path + ": a data file of none of the five record types");
  return *shape;
}

// A bare file name has no parent path and stands for the current directory: "a.dat" gives ".",
// "x/a.dat" gives "x".
std::string directory_of(const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

std::string name_of(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  // The record manager takes the name from a key buffer that a blank ends.
  if (name.find(' ') != std::string::npos) throw std::runtime_error(path + ": a data file name cannot hold a blank");
  return name;
}

}  // namespace

ShapedDataFile::ShapedDataFile(const std::string& path)
    : path_(path),
      directory_(directory_of(path)),
      shape_(&shape_at(directory_, path)),
      in_use_(hold_in_use(directory_, directory_of(path))),
      manager_(open_store(directory_)),
      calls_(manager_),
      file_(name_of(path).c_str(), static_cast<std::size_t>(shape_->definition.record_length),
            static_cast<std::size_t>(shape_->definition.key_length)) {
  if (const recman::Status status = calls_.open(file_); status != recman::kOk) {
    throw open_failure(path, status);
  }
}

ShapedDataFile::~ShapedDataFile() {
  // The file is closed before the record manager stops, and both happen before the members they
  // use are destroyed.
  calls_.close(file_);
  calls_.stop();
}

}  // namespace inv::invdata
