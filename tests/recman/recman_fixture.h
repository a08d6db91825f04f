// Helpers for the record manager's tests: a fresh directory per test, data
// files made in it, position blocks with their buffers, and children that
// work on the same files from another process.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "recman/record_manager.h"
#include "recman/store.h"
#include "server/test_server.h"

namespace inv::recman::testing {

// Record shapes used throughout: 20-byte records with a 5-byte key at the
// front, unique or with duplicates, and one whose key sits inside the record.
inline constexpr FileDefinition kUnique{20, 0, 5, false};
inline constexpr FileDefinition kDuplicates{20, 0, 5, true};
inline constexpr FileDefinition kInnerKey{20, 3, 4, false};

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // The names in the directory, sorted.
  std::vector<std::string> names() const;

 private:
  std::string path_;
};

std::string read_bytes(const std::string& path);
// Runs SQL on a file with a plain connection, as another program would.
void run_sql(const std::string& path, const std::string& sql);
void write_bytes(const std::string& path, std::string_view bytes);

// A file's bytes and modification time, to show that it was left alone.
struct Snapshot {
  std::string bytes;
  std::int64_t mtime_ns = 0;
  bool operator==(const Snapshot&) const = default;
};
Snapshot snapshot(const std::string& path);

// A record of the definition's length: `key` at the key offset, `rest`
// after the key, dots elsewhere.
std::string make_record(const FileDefinition& definition, std::string_view key, std::string_view rest = {});
// The key of a record of that definition.
std::string key_of(const FileDefinition& definition, std::string_view record);

// One position block with its record buffer, key buffer and data length.
class Block {
 public:
  Block(RecordManager& manager, const FileDefinition& definition);

  Status open(std::string_view name);
  Status close() { return call(kClose); }
  // One call with the buffers as they stand.
  Status call(int operation);
  // A Get that takes a key: the key text is stored blank-filled first.
  Status get(int operation, std::string_view key);
  Status insert(std::string_view record);
  Status update(std::string_view record);
  std::string record() const { return {data.begin(), data.end()}; }
  std::string record_key() const { return key_of(definition, record()); }

  RecordManager& manager;
  FileDefinition definition;
  std::array<std::uint8_t, kPositionBlockSize> position;
  std::vector<std::uint8_t> data;
  std::vector<std::uint8_t> key;
  std::uint16_t length = 0;

 private:
  void set_data(std::string_view record);
};

// Every record of the open file, read with Get First and Get Next.
std::vector<std::string> scan(Block& block);
// The keys of those records.
std::vector<std::string> scan_keys(Block& block);

// A test with a fresh directory, its data files (in the directory, or in a
// schema of their own in the runs on the database) and a record manager
// over them.
class RecmanTest : public ::testing::Test {
 protected:
  RecmanTest() : RecmanTest(test::tests_run_on_database()) {}
  explicit RecmanTest(bool on_database) : store(files, on_database) {}

  // Makes a data file.
  void make(const std::string& name, const FileDefinition& definition);
  // A new store over the test's data files, for another record manager, as
  // another station or process would have.
  std::unique_ptr<Store> connect() const { return store.connect(); }
  // A new block over the manager, not yet open.
  Block& block(const FileDefinition& definition) { return blocks_.emplace_back(manager, definition); }
  // Makes the file and opens it in a new block.
  Block& make_open(const std::string& name, const FileDefinition& definition);

  TempDir dir;
  platform::DirectoryFiles files{dir.path()};
  test::TestStore store;
  RecordManager manager{store.connect()};

 private:
  std::deque<Block> blocks_;
};

// A test of what only the SQLite files have: their bytes, their damage,
// their disk. It runs on the files only, in either run.
class SqliteFileTest : public RecmanTest {
 protected:
  SqliteFileTest() : RecmanTest(false) {}
};

// Starts body in a child process, whose exit status is what body returns
// (101 when it throws). The child never returns into the test.
pid_t start_child(const std::function<int()>& body);
// Waits for a child: its exit status, or 128 plus the signal that ended it.
int wait_child(pid_t child);
int run_in_child(const std::function<int()>& body);

// A pipe for a child to say that it has come to a point, with a number.
// Each Signal is waited for once.
class Signal {
 public:
  Signal();
  ~Signal();
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  void send(std::int64_t value = 0);
  // False when the sender ended without sending.
  bool wait(std::int64_t* value = nullptr);
  // True when the signal has been sent, without waiting for it; wait()
  // still takes it.
  bool ready() const;

 private:
  int fds_[2];
};

// CLOCK_MONOTONIC in nanoseconds, comparable between processes.
std::int64_t monotonic_ns();

// Runs the rest of a child as an unprivileged user when the tests run as
// root, who may write any file; returns false when that fails.
bool drop_privileges();

}  // namespace inv::recman::testing
