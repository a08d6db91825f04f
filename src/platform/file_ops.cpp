/*
 * Carries out file operations through POSIX calls, turning an errno into a Failure where no plain
 * answer fits. create_whole_file and NewFile write under a temporary name in the target's
 * directory and then rename, which swaps the name in one step. Durability takes two syncs: fsync
 * on a file covers its bytes, and syncing the directory covers the name. NewFile gathers writes in
 * memory and passes them on at a full block, at close() or at commit().
 */
#include "platform/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace inv::platform {
namespace {

constexpr std::size_t kBlock = 1 << 16;

[[noreturn]] void fail(int error_number, const std::string& what) {
  throw Failure(failure_code_for_errno(error_number), what);
}

// Gives "data" for "data/a.dat", "." for a bare name and "/" for "/a.dat", so the result can be
// opened as a directory.
std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Closes a descriptor when the scope ends.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// 0, or the errno of why the directory could not be synced.
int synced_directory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

// Removes what a creation that did not finish leaves behind.
class CreationCleanup {
 public:
  void add(std::string path) { paths_.push_back(std::move(path)); }
  // Once the paths are dropped the destructor has nothing to remove; until then an exception on
  // the way out removes them all.
  void keep() { paths_.clear(); }
  ~CreationCleanup() {
    for (const auto& path : paths_) ::unlink(path.c_str());
  }

 private:
  std::vector<std::string> paths_;
};

[[noreturn]] void fail_with_reason(int error_number, const std::string& path) {
  throw Failure(failure_code_for_errno(error_number), path + ": " + std::strerror(error_number));
}

}  // namespace

void sync_directory(const std::string& directory) {
  if (const int error = synced_directory(directory); error != 0) fail(error, directory);
}

PathStatus path_status(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return {errno == ENOENT || errno == ENOTDIR ? PathStatus::Kind::kMissing : PathStatus::Kind::kUnreadable};
  }
  return {S_ISREG(status.st_mode) ? PathStatus::Kind::kRegular : PathStatus::Kind::kOther,
          static_cast<std::uint64_t>(status.st_size), static_cast<std::uint64_t>(status.st_dev),
          static_cast<std::uint64_t>(status.st_ino)};
}

FailureCode write_access(const std::string& path) {
  return ::access(path.c_str(), W_OK) == 0 ? kNone : failure_code_for_errno(errno);
}

Created create_whole_file(const std::string& path, const std::function<void(const std::string& building)>& build,
                          std::initializer_list<std::string_view> side_suffixes) {
  // O_EXCL makes the check and the taking of the name one step; the empty file made here holds the
  // name until the rename.
  const int reserved = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (reserved < 0) {
    if (errno == EEXIST) return Created::kExists;
    if (errno == ENOENT || errno == ENOTDIR) return Created::kNoDirectory;
    fail_with_reason(errno, path);
  }
  CreationCleanup cleanup;
  // Registered only after the reservation succeeded: on kExists the file was there before and must
  // not be unlinked.
  cleanup.add(path);
  struct stat reservation {};
  const bool have_mode = ::fstat(reserved, &reservation) == 0;
  ::close(reserved);

  std::string building = path + ".new-XXXXXX";
  const int fd = ::mkstemp(building.data());
  if (fd < 0) fail_with_reason(errno, building);
  cleanup.add(building);
  // Unlinking a name that was never made merely fails, so side files can be listed before build
  // runs.
  for (std::string_view suffix : side_suffixes) cleanup.add(building + std::string(suffix));
  // mkstemp makes its file for the owner alone; the new file gets the
  // permissions the reservation got, as any new file here would.
  if (have_mode) ::fchmod(fd, reservation.st_mode & 07777);
  ::close(fd);

  build(building);
  if (::rename(building.c_str(), path.c_str()) != 0) fail_with_reason(errno, path);
  cleanup.keep();
  // The rename moved only the main file, and keep() has emptied the cleanup list, so side files
  // are removed here.
  for (std::string_view suffix : side_suffixes) ::unlink((building + std::string(suffix)).c_str());
  // The file stands whole under its name already: a directory that cannot
  // be synced is no reason to call it not made.
  synced_directory(directory_of(path));
  return Created::kCreated;
}

bool path_exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

std::vector<std::string> directory_names(const std::string& path) {
  std::vector<std::string> names;
  DIR* directory = ::opendir(path.c_str());
  if (directory == nullptr) {
    if (errno == ENOENT || errno == ENOTDIR) return names;
    fail(errno, path);
  }
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(directory);
  std::sort(names.begin(), names.end());
  return names;
}

void rename_path(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) fail(errno, to);
  sync_directory(directory_of(to));
}

void remove_path(const std::string& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
  if (error) fail(error.value(), path);
}

void copy_file(const std::string& from, const std::string& to) {
  const Descriptor in{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) fail(errno, from);
  const Descriptor out{::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)};
  if (out.fd < 0) fail(errno, to);
  std::string chunk(kBlock, '\0');
  for (;;) {
    const ssize_t got = ::read(in.fd, chunk.data(), chunk.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(errno, from);
    }
    if (got == 0) break;
    // write may take fewer bytes than asked: if 65536 were read and 40000 written, the next turn
    // offers the remaining 25536 from offset 40000.
    for (ssize_t done = 0; done < got;) {
      const ssize_t written = ::write(out.fd, chunk.data() + done, static_cast<std::size_t>(got - done));
      if (written < 0) {
        if (errno == EINTR) continue;
        fail(errno, to);
      }
      done += written;
    }
  }
  if (::fsync(out.fd) != 0) fail(errno, to);
}

std::optional<std::uint64_t> file_size(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    // Only ENOENT means no file; a path running through a non-directory throws, where
    // path_status() reports it missing.
    if (errno == ENOENT) return std::nullopt;
    fail(errno, path);
  }
  return static_cast<std::uint64_t>(status.st_size);
}

void make_directory(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) == 0) {
    sync_directory(directory_of(path));
    return;
  }
  // Saved because the stat below may change errno. A regular file under this name still fails,
  // with the code for EEXIST.
  const int error = errno;
  struct stat status {};
  if (error == EEXIST && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return;
  fail(error, path);
}

bool move_file(const std::string& from, const std::string& to) {
  // A hard link fails when the name is taken, so nothing there is ever
  // replaced; only then does the old name go. Should the process end in
  // between, both names hold the file and nothing is lost.
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return false;
    fail(errno, to);
  }
  // The new name is made durable before the old one is removed, so a crash cannot leave the disk
  // with neither.
  sync_directory(directory_of(to));
  if (::unlink(from.c_str()) != 0) fail(errno, from);
  sync_directory(directory_of(from));
  return true;
}

NewFile::NewFile(const std::string& path) : target_(path) {
  // The process id keeps other writers' names apart, the count this
  // process's own; O_EXCL makes sure. The umask applies, as to any file the
  // user makes.
  static std::atomic<unsigned> count{0};
  for (;;) {
    temporary_ = path + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) return;
    if (errno != EEXIST) fail(errno, path);
  }
}

// Bytes still pending are dropped, not written, and a failing close is ignored, as a destructor
// should not throw.
NewFile::~NewFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(temporary_.c_str());
}

void NewFile::write(std::string_view bytes) {
  pending_.append(bytes);
  // With 65536 as the block, two writes of 40000 bytes leave the first in memory and send all
  // 80000 at the second.
  if (pending_.size() >= kBlock) write_pending();
}

void NewFile::write_pending() {
  std::string_view rest = pending_;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd_, rest.data(), rest.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail(errno, target_);
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  pending_.clear();
}

void NewFile::close() {
  if (fd_ < 0) return;
  write_pending();
  const int fd = fd_;
  // Cleared before the call so that a failing close is not repeated by the destructor on a number
  // that may have been reused.
  fd_ = -1;
  if (::close(fd) != 0) fail(errno, target_);
}

void NewFile::commit() {
  // The order matters: the bytes must be on disk before the rename, or a crash could leave the
  // target name on incomplete data. close() then finds nothing pending and only closes.
  write_pending();
  if (::fsync(fd_) != 0) fail(errno, target_);
  close();
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno, target_);
  // Set before the directory sync: if that throws, the target is already replaced and no temporary
  // name remains to remove.
  committed_ = true;
  sync_directory(directory_of(target_));
}

}  // namespace inv::platform
