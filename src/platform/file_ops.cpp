#include "platform/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/failure.h"

namespace inv::platform {
namespace {

constexpr std::size_t kBlock = 1 << 16;

[[noreturn]] void fail(int error_number, const std::string& what) {
  throw Failure(failure_code_for_errno(error_number), what);
}

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void sync_directory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail(errno, directory);
  const int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (error != 0) fail(error, directory);
}

}  // namespace

std::optional<std::uint64_t> file_size(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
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

NewFile::~NewFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(temporary_.c_str());
}

void NewFile::write(std::string_view bytes) {
  pending_.append(bytes);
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
  fd_ = -1;
  if (::close(fd) != 0) fail(errno, target_);
}

void NewFile::commit() {
  write_pending();
  if (::fsync(fd_) != 0) fail(errno, target_);
  close();
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno, target_);
  committed_ = true;
  sync_directory(directory_of(target_));
}

}  // namespace inv::platform
