/*
 * Makes scratch directories, builds and reads records, and runs children for the record manager's
 * tests. A record goes from make_record through a Block's data buffer into RecordManager::call and
 * comes back through the same buffer, which scan copies out. Block::call hands over whatever the
 * buffers hold from the call before, so the order of calls on one block matters. A child is a fork
 * of the test process, so a Signal has to be made before the child starts for both to share its
 * pipe.
 */
#include "recman/recman_fixture.h"

#include <poll.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace inv::recman::testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp overwrites the X's in place, so the pattern must be writable and holds the real name
  // afterwards. An empty TMPDIR counts as unset.
  std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/recman-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::names() const {
  std::vector<std::string> result;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) result.push_back(entry.path().filename());
  std::sort(result.begin(), result.end());
  return result;
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void run_sql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  // The message is copied and the connection closed before the last assertion, because a failing
  // ASSERT_EQ returns at once.
  const std::string message = error != nullptr ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(result, SQLITE_OK) << message;
}

void write_bytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

Snapshot snapshot(const std::string& path) {
  struct stat status {};
  // A missing file gives the default Snapshot, so two snapshots of a missing file are equal.
  if (::stat(path.c_str(), &status) != 0) return {};
  return {S_ISREG(status.st_mode) ? read_bytes(path) : std::string(),
          static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

std::string make_record(const FileDefinition& definition, std::string_view key, std::string_view rest) {
  std::string record(static_cast<std::size_t>(definition.record_length), '.');
  const auto offset = static_cast<std::size_t>(definition.key_offset);
  const auto key_length = static_cast<std::size_t>(definition.key_length);
  // A long key is cut and a short one filled with blanks. With kInnerKey, key "AB" and rest "xy"
  // give three dots, "AB  ", "xy" and eleven dots; rest is cut to the 13 bytes left.
  std::string padded(key.substr(0, key_length));
  padded.resize(key_length, ' ');
  record.replace(offset, key_length, padded);
  const std::size_t room = record.size() - offset - key_length;
  record.replace(offset + key_length, std::min(rest.size(), room), rest.substr(0, room));
  return record;
}

std::string key_of(const FileDefinition& definition, std::string_view record) {
  return std::string(
      record.substr(static_cast<std::size_t>(definition.key_offset), static_cast<std::size_t>(definition.key_length)));
}

Block::Block(RecordManager& owner, const FileDefinition& shape)
    : manager(owner),
      definition(shape),
      data(static_cast<std::size_t>(shape.record_length), '#'),
      key(static_cast<std::size_t>(shape.key_length), ' ') {
  position.fill(' ');
}

Status Block::open(std::string_view name) {
  std::vector<std::uint8_t> name_buffer(name.begin(), name.end());
  // The length goes in as 0 and comes back as the file's record length, which later Gets rely on.
  length = 0;
  return manager.call(kOpen, position, data, length, name_buffer, 0);
}

Status Block::call(int operation) { return manager.call(operation, position, data, length, key, 0); }

Status Block::get(int operation, std::string_view key_text) {
  std::fill(key.begin(), key.end(), ' ');
  std::copy_n(key_text.begin(), std::min(key_text.size(), key.size()), key.begin());
  return call(operation);
}

void Block::set_data(std::string_view record) {
  // The buffer takes the record's size, so a short record shortens both buffer and length.
  data.assign(record.begin(), record.end());
  length = static_cast<std::uint16_t>(record.size());
}

Status Block::insert(std::string_view record) {
  set_data(record);
  return call(kInsert);
}

Status Block::update(std::string_view record) {
  set_data(record);
  return call(kUpdate);
}

std::vector<std::string> scan(Block& block) {
  std::vector<std::string> records;
  // Any status but kOk ends the loop, so an error looks like a short file. The block's position
  // moves.
  for (Status status = block.call(kGetFirst); status == kOk; status = block.call(kGetNext)) {
    records.push_back(block.record());
  }
  return records;
}

std::vector<std::string> scan_keys(Block& block) {
  std::vector<std::string> keys;
  for (const auto& record : scan(block)) keys.push_back(key_of(block.definition, record));
  return keys;
}

void RecmanTest::make(const std::string& name, const FileDefinition& definition) {
  ASSERT_EQ(store.create(name, definition), kOk) << name;
}

Block& RecmanTest::make_open(const std::string& name, const FileDefinition& definition) {
  make(name, definition);
  // A deque does not move its elements when it grows at the end, so earlier Block references stay
  // valid.
  Block& opened = block(definition);
  EXPECT_EQ(opened.open(name), kOk) << name;
  return opened;
}

pid_t start_child(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // _exit runs no destructors, so the child does not remove the parent's TempDir.
    int code = 101;
    try {
      code = body();
    } catch (...) {
    }
    ::_exit(code);
  }
  return child;
}

int wait_child(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

int run_in_child(const std::function<int()>& body) { return wait_child(start_child(body)); }

Signal::Signal() {
  if (::pipe(fds_) != 0) throw std::runtime_error("pipe failed");
}

Signal::~Signal() {
  ::close(fds_[0]);
  ::close(fds_[1]);
}

void Signal::send(std::int64_t value) {
  while (::write(fds_[1], &value, sizeof value) < 0 && errno == EINTR) {
  }
}

bool Signal::wait(std::int64_t* value) {
  // The reader's copy of the write end would keep the pipe open for ever.
  ::close(fds_[1]);
  // After this the destructor's close fails harmlessly instead of closing a descriptor number
  // reused since.
  fds_[1] = -1;
  std::int64_t received = 0;
  ssize_t got = 0;
  while ((got = ::read(fds_[0], &received, sizeof received)) < 0 && errno == EINTR) {
  }
  if (value != nullptr) *value = received;
  return got == static_cast<ssize_t>(sizeof received);
}

bool Signal::ready() const {
  pollfd fd{fds_[0], POLLIN, 0};
  // A sender that ended without writing gives only POLLHUP, which does not count.
  return ::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0;
}

std::int64_t monotonic_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool drop_privileges() {
  if (::geteuid() != 0) return true;
  constexpr uid_t kNobody = 65534;
  // The group goes first, since after setuid the process may no longer change it.
  return ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && ::geteuid() == kNobody;
}

}  // namespace inv::recman::testing
