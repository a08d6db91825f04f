#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/failure.h"

namespace inv::platform {
namespace {

// Writes all of bytes to fd; returns 0 or the errno of the failure.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// The failure's detail names the file and the system's reason.
[[noreturn]] void fail(int error_number, const std::string& path) {
  throw Failure(failure_code_for_errno(error_number), path + ": " + std::strerror(error_number));
}

// A file the program may change: one that is missing, or that grants write
// permission both by its mode and to this process. A file made read-only
// stops root too, as it stops the operator who made it so.
int check_writable(const std::string& path, const struct stat& status) {
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
  if (::access(path.c_str(), W_OK) != 0) return errno;
  return 0;
}

// Creates a temporary file beside target under a name no other process
// uses, so that two writers never write into one temporary file.
int create_temporary(const std::string& target, std::string& name) {
  static std::atomic<unsigned> counter{0};
  for (;;) {
    name = target + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".new";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
}

// flock() locks belong to the open file description, so two locks taken
// in one process exclude each other as locks of two processes do.
class FlockLock : public FileLock {
 public:
  explicit FlockLock(int fd) : fd_(fd) {}
  ~FlockLock() override { ::close(fd_); }
  FlockLock(const FlockLock&) = delete;
  FlockLock& operator=(const FlockLock&) = delete;

 private:
  int fd_;
};

}  // namespace

InputFile::InputFile(const std::string& path) : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0) fail(errno, path);
  struct stat status {};
  if (::fstat(fd_, &status) == 0) size_ = status.st_size;
}

InputFile::~InputFile() { ::close(fd_); }

std::size_t InputFile::read_into(std::string& into, std::size_t most) {
  const std::size_t at = into.size();
  into.resize(at + most);
  for (;;) {
    const ssize_t got = ::read(fd_, into.data() + at, most);
    if (got >= 0) {
      into.resize(at + static_cast<std::size_t>(got));
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      const int error = errno;
      into.resize(at);
      fail(error, path_);
    }
  }
}

bool error_output_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

DirectoryFiles::DirectoryFiles(std::string directory) : directory_(std::move(directory)) {}

std::string DirectoryFiles::path(const std::string& name) const {
  if (directory_.empty() || directory_ == ".") return name;
  return directory_ + "/" + name;
}

FileRead DirectoryFiles::read(const std::string& name) {
  FileRead result;
  const std::string file = path(name);
  const auto failed = [&](int error_number) {
    result.failure = failure_code_for_errno(error_number);
    result.reason = file + ": " + std::strerror(error_number);
  };
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    failed(errno);
    return result;
  }
  char chunk[65536];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      failed(errno);
      break;
    }
    if (got == 0) break;
    result.bytes.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return result;
}

void DirectoryFiles::replace(const std::string& name, std::string_view contents) {
  const std::string target = path(name);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) fail(errno, target);
  if (exists) {
    if (const int error = check_writable(target, existing); error != 0) fail(error, target);
  }
  std::string temporary;
  const int fd = create_temporary(target, temporary);
  if (fd < 0) fail(errno, temporary);
  // The new file keeps the mode of the one it replaces.
  int error = exists && ::fchmod(fd, existing.st_mode & 07777) != 0 ? errno : 0;
  if (error == 0) error = write_all(fd, contents);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    fail(error, target);
  }
  // Make the rename itself durable.
  int dir = ::open(directory_.empty() ? "." : directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void DirectoryFiles::append(const std::string& name, std::string_view bytes) {
  int fd = ::open(path(name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) fail(errno, name);
  int error = write_all(fd, bytes);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) fail(error, name);
}

std::unique_ptr<FileLock> DirectoryFiles::try_lock(const std::string& name, LockMode mode) {
  const std::string target = path(name);
  const int fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) fail(errno, target);
  const int operation = (mode == LockMode::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  int result = 0;
  while ((result = ::flock(fd, operation)) != 0 && errno == EINTR) {
  }
  if (result == 0) return std::make_unique<FlockLock>(fd);
  const int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK) return nullptr;
  fail(error, target);
}

std::unique_ptr<FileLock> wait_for_lock(FileSystem& files, const std::string& name, LockMode mode,
                                        const std::function<bool(std::chrono::milliseconds waited)>& keep_waiting) {
  // Lock files are held for a few milliseconds at a time (a settings write)
  // or for a report: tried again soon at first, then every 10 ms, which
  // keeps the waiting process cheap.
  constexpr std::chrono::milliseconds kLongestPause{10};
  const auto start = std::chrono::steady_clock::now();
  std::chrono::milliseconds pause{1};
  for (;;) {
    if (auto lock = files.try_lock(name, mode)) return lock;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (!keep_waiting(waited)) return nullptr;
    std::this_thread::sleep_for(pause);
    pause = std::min(2 * pause, kLongestPause);
  }
}

std::unique_ptr<FileLock> wait_for_lock(FileSystem& files, const std::string& name, LockMode mode,
                                        std::chrono::milliseconds limit) {
  return wait_for_lock(files, name, mode, [limit](std::chrono::milliseconds waited) { return waited < limit; });
}

}  // namespace inv::platform
