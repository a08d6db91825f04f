// invdata migrate DIR: copies the data files and the settings files of a
// working directory into the database that INVENTORY_DATABASE names (the
// schema of INVENTORY_SCHEMA); invdata migrate --to DIR copies the
// database's back into files in DIR. A setting copied replaces the one
// there; one the source lacks is left as it is.
//
// The files copied into (and the directory) are made when they are missing and must hold no
// records: nothing is merged. Every record is copied with its bytes as they
// are, in key order, so that records with equal keys keep their order. The
// copy is one transaction over all the files, made while the source's own
// write lock holds every station still: all of it arrives, or none.
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "data/data_files.h"
#include "data/settings.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "progress_line.h"
#include "recman/postgres_store.h"
#include "recman/sqlite_store.h"
#include "recman/stores.h"

namespace inv::invdata {
namespace {

constexpr const char* kSettings[] = {data::kTaxSettingsFile, data::kPriceFactorFile};

std::vector<data::DataFile*> files_of(data::DataFiles& calls) {
  return {&calls.items, &calls.sales, &calls.purchases, &calls.suppliers, &calls.ledger};
}

void check_status(recman::Status status, const std::string& what) {
  if (status != recman::kOk)
    throw std::runtime_error(what + " (status " + std::to_string(recman::number(status)) + ")");
}

// The copy from one store to another, with the files of both open.
class Migration {
 public:
  // `directory`: the working directory's files, where the side on the files
  // keeps its settings.
  Migration(std::unique_ptr<recman::Store> from, std::unique_ptr<recman::Store> to, std::string source,
            std::string target, platform::FileSystem& directory)
      : source_(std::move(source)), target_(std::move(target)), directory_(directory) {
    for (const data::CreatedFile& created : data::create_data_files(*to)) {
      if (created.status != recman::kOk && created.status != recman::kFileExists) {
        throw std::runtime_error(target_ + ": " + created.name + " cannot be made (status " +
                                 std::to_string(recman::number(created.status)) + ")");
      }
    }
    from_manager_ = std::make_unique<recman::RecordManager>(std::move(from));
    to_manager_ = std::make_unique<recman::RecordManager>(std::move(to));
    from_ = std::make_unique<data::DataFiles>(*from_manager_);
    to_ = std::make_unique<data::DataFiles>(*to_manager_);
    for (data::DataFile* file : files_of(*from_)) {
      // A directory from before the ledger gets an empty one, as the program would give it.
      const recman::Status status = file == &from_->ledger ? data::open_ledger(*from_) : from_->open(*file);
      check_status(status, source_ + ": " + file->name + " cannot be opened");
      opened_from_.push_back(file);
    }
    for (data::DataFile* file : files_of(*to_)) {
      check_status(to_->open(*file), target_ + ": " + file->name + " cannot be opened");
      opened_to_.push_back(file);
      if (to_->get_first(*file) == recman::kOk) {
        throw std::runtime_error(target_ + ": " + file->name + " holds records already; migrate fills empty files");
      }
    }
  }
  ~Migration() {
    for (data::DataFile* file : opened_to_) to_->close(*file);
    for (data::DataFile* file : opened_from_) from_->close(*file);
    if (to_) to_->stop();
    if (from_) from_->stop();
  }
  Migration(const Migration&) = delete;
  Migration& operator=(const Migration&) = delete;

  // Copies every record; prints what it copied.
  void run(std::ostream& out) {
    check_status(from_->begin_transaction(), source_ + ": its write lock cannot be had");
    check_status(to_->begin_transaction(), target_ + ": its write lock cannot be had");
    std::vector<std::string> lines;
    const auto sources = files_of(*from_);
    const auto targets = files_of(*to_);
    for (std::size_t f = 0; f < sources.size(); ++f) {
      data::DataFile& in = *sources[f];
      data::DataFile& copy = *targets[f];
      std::int64_t total = 0;
      from_manager_->count(in.position, total);
      ProgressLine progress(in.name, total);
      std::int64_t copied = 0;
      recman::Status status = from_->get_first(in);
      for (; status == recman::kOk; status = from_->get_next(in)) {
        copy.buffer = in.buffer;
        copy.data_length = in.data_length;
        check_status(to_->insert(copy),
                     target_ + ": " + copy.name + ": record " + std::to_string(copied + 1) + " refused");
        ++copied;
        progress.step();
      }
      if (status != recman::kEndOfFile) check_status(status, source_ + ": " + in.name + ": reading stopped");
      lines.push_back(in.name + ": " + std::to_string(copied) + (copied == 1 ? " record" : " records") + " copied");
    }
    // Into the database inside the copy's transaction; into files once it
    // has committed, as the settings files are not part of it.
    std::vector<std::pair<const char*, std::string>> settings;
    for (const char* name : kSettings) {
      if (std::optional<std::string> text = read_setting(*from_manager_, name)) settings.emplace_back(name, *text);
    }
    if (to_manager_->keeps_settings()) copy_settings(settings);
    check_status(to_->end_transaction(), target_ + ": the copy did not commit");
    from_->end_transaction();
    if (!to_manager_->keeps_settings()) copy_settings(settings);
    for (const std::string& line : lines) out << line << "\n";
    for (const auto& [name, text] : settings) out << name << ": copied\n";
  }

 private:
  std::optional<std::string> read_setting(recman::RecordManager& manager, const char* name) {
    if (!manager.keeps_settings()) {
      const platform::FileRead read = directory_.read(name);
      if (read.failure == platform::kFileNotFound) return std::nullopt;
      if (read.failure != platform::kNone) throw platform::Failure(read.failure, read.reason);
      return read.bytes;
    }
    std::optional<std::string> text;
    check_status(manager.read_setting(name, text), source_ + ": " + name + " cannot be read");
    return text;
  }
  void copy_settings(const std::vector<std::pair<const char*, std::string>>& settings) {
    for (const auto& setting : settings) {
      const std::string name = setting.first;
      const std::string& text = setting.second;
      if (!to_manager_->keeps_settings()) {
        directory_.replace(name, text);
        continue;
      }
      check_status(to_manager_->change_setting(name, [&text] { return std::optional(text); }),
                   target_ + ": " + name + " cannot be written");
    }
  }

  std::string source_, target_;
  platform::FileSystem& directory_;
  std::unique_ptr<recman::RecordManager> from_manager_, to_manager_;
  std::unique_ptr<data::DataFiles> from_, to_;
  std::vector<data::DataFile*> opened_from_, opened_to_;
};

}  // namespace

int migrate_command(const Arguments& arguments) {
  const bool to_directory = !arguments.empty() && arguments[0] == "--to";
  if (arguments.size() != (to_directory ? 2u : 1u)) {
    std::cerr << "usage: invdata migrate DIR | invdata migrate --to DIR\n";
    return 2;
  }
  const auto server = recman::server_from_environment();
  if (!server) {
    std::cerr << "invdata migrate: INVENTORY_DATABASE names no database to copy " << (to_directory ? "from" : "into")
              << "\n";
    return 2;
  }
  const std::string& directory = arguments.back();
  platform::DirectoryFiles files(directory);
  const std::string database = "database schema " + server->schema;
  try {
    if (to_directory) std::filesystem::create_directories(directory);
    auto files_store = recman::make_sqlite_store(files);
    auto database_store = recman::make_postgres_store(*server);
    Migration migration =
        to_directory ? Migration(std::move(database_store), std::move(files_store), database, directory, files)
                     : Migration(std::move(files_store), std::move(database_store), directory, database, files);
    migration.run(std::cout);
    return 0;
  } catch (const platform::Failure& failure) {
    std::cerr << "invdata migrate: " << failure.what() << " (failure " << failure.code() << ")\n";
  } catch (const std::exception& error) {
    std::cerr << "invdata migrate: " << error.what() << "\n";
  }
  return 1;
}

}  // namespace inv::invdata
