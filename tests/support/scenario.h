// The scenario harness: the whole program over the scripted backend, in a
// fresh directory holding new empty data files and the built screen images.
// A test scripts the keys, runs the program, then checks what a person could
// check: the screen, the records in the files, the printed lines, the tones.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_files.h"
#include "data/records.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/scripted.h"
#include "platform/video.h"
#include "recman/store.h"
#include "server/test_server.h"
#include "support/keyboard.h"

namespace inv::test {

namespace keys = platform::keys;

// A temporary working directory, removed at the end of the test. In the
// runs on the database its data files are in a schema of its own.
class WorkDir {
 public:
  struct Options {
    bool data_files = true;
    bool screens = true;
    // Settings files are written so that start-up does not stop at the
    // tax-rate screen: rate 0, both flags "N", factors 1.1 and 0.9.
    bool settings = true;
  };
  WorkDir();
  explicit WorkDir(Options options);
  // A second station's working directory on the database of another's:
  // screens of its own, the data files and settings of `same_data`.
  static std::unique_ptr<WorkDir> station_of(const WorkDir& same_data);
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  const std::string& path() const { return path_; }
  // A new store over the data files, as a station of this directory has.
  std::unique_ptr<recman::Store> connect() const { return store_->connect(); }
  const TestStore& store() const { return *store_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
  // By the names of the settings files these reach the business's
  // settings wherever the store keeps them: on the database, beside the
  // data files.
  bool exists(std::string_view name) const;
  void write(std::string_view name, std::string_view bytes) const;
  std::string read(std::string_view name) const;
  void remove(std::string_view name) const;
  // Takes a data file away, wherever the directory keeps its data files.
  void remove_data_file(const std::string& name) const;
  bool has_data_file(const std::string& name) const;
  // Overwrites the stored bytes of the record with that key (all of the
  // key's bytes, blanks included) behind the record manager's back.
  void damage_record(const std::string& file_name, const std::string& key, std::string_view bytes) const;
  // The room a data file takes where the directory keeps it: its bytes, or
  // on the database the bytes of its records' table.
  std::size_t stored_size(const std::string& name) const;
  // Every record's stored bytes in key order, damaged ones included.
  std::vector<std::string> stored_records(const std::string& file_name) const;
  // PRINTER.TXT as lines, split on CR LF; empty when nothing was printed.
  std::vector<std::string> printed_lines() const;
  // Takes the data files (the ledger too, when it has one) and both
  // settings files of another directory, replacing its own.
  void copy_data_from(const WorkDir& other) const;

 private:
  // True for a settings file's name where the store keeps the settings.
  bool kept_with_data(std::string_view name) const;
  std::optional<std::string> setting(std::string_view name) const;

  std::string path_;
  std::unique_ptr<platform::DirectoryFiles> files_;
  std::unique_ptr<TestStore> store_;
};

// Adds records to a data file of the directory (before the program runs).
template <class Record>
void insert_records(const WorkDir& dir, const std::vector<Record>& records);
// Every record of a data file in key order, decoded.
template <class Record>
std::vector<Record> read_records(const WorkDir& dir);
// Every record of a data file in key order, as its bytes.
std::vector<std::string> read_raw_records(const WorkDir& dir, const std::string& file_name);
// The same in any directory (a backup's, say).
std::vector<std::string> read_raw_records_at(const std::string& directory, const std::string& file_name);
// The entries of the ledger in the order they were made, without the
// ledger's own record.
std::vector<data::LedgerRecord> ledger_entries(const WorkDir& dir);
std::vector<data::LedgerRecord> ledger_entries_at(const std::string& directory);
// The bytes of a record, for decoding it.
std::span<const std::uint8_t> as_bytes(const std::string& record);
// The bytes of an item record, for comparing the ledger's images with items.
std::string item_bytes(const data::ItemRecord& record);

// An item with the given number and description, everything else empty or 0.
data::ItemRecord item(std::string item_no, std::string description = "TEST ITEM");

class Scenario {
 public:
  explicit Scenario(const WorkDir& dir, std::string today = "12-20-2026", int video_mode = 3);
  // Runs on files other than the directory's own (to inject faults), with
  // the directory's data files.
  Scenario(platform::FileSystem& files, const WorkDir& dir, std::string today = "12-20-2026");

  // The keys of the script. Whatever of it the program leaves unread when
  // it ends fails the test (Keyboard::expect_leftovers() says otherwise).
  Keyboard& keys() { return backend_; }
  // Shorthands: each character as a key; then Enter.
  Scenario& type(std::string_view text);
  Scenario& enter(std::string_view text = {});
  Scenario& press(const platform::Key& key);

  // How long the program waits for another station's lock before the work
  // that waits gives up (the program's own limit unless set).
  void set_lock_wait_limit(std::chrono::milliseconds limit) { lock_wait_limit_ = limit; }

  // Runs the program until it ends or the script runs out of keys. Returns
  // the program's exit status, or -1 when the script ended first.
  int run();
  bool script_ended() const { return script_ended_; }
  // The line the program leaves for after the terminal (Program::exit_detail).
  const std::string& exit_detail() const { return exit_detail_; }

  // The screen as the program left it.
  const platform::Video& screen() const { return screen_; }
  std::string row(int row) const { return screen_.row_text(row); }
  // The text at a row and column, `length` characters.
  std::string text_at(int row, int column, int length) const;
  // True when the text stands anywhere on the screen.
  bool shows(std::string_view text) const;

  const std::vector<platform::Tone>& tones() const { return backend_.tones(); }
  int beeps() const { return backend_.beeps(); }

 private:
  std::unique_ptr<platform::FileSystem> own_files_;
  platform::FileSystem& files_;
  const WorkDir& dir_;
  Keyboard backend_;
  platform::Video screen_;
  bool script_ended_ = false;
  std::string exit_detail_;
  std::chrono::milliseconds lock_wait_limit_;
};

// The text of a row of a video memory at a column.
std::string screen_text(const platform::Video& video, int row, int column, int length);
bool screen_shows(const platform::Video& video, std::string_view text);

}  // namespace inv::test
