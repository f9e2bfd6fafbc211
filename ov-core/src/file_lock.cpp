#include "ov/core/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "ov/core/os_error.hpp"

namespace ov::lib {
namespace {

Error lock_error(const std::filesystem::path& path, int errno_value) {
  return os_error(errno_value).context(path.string());
}

Result<int> open_lock_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(lock_error(path, errno));
  return fd;
}

// flock that resumes after a signal handler ran; `blocking` false gives EWOULDBLOCK when held.
int flock_exclusive(int fd, bool blocking) {
  const int op = LOCK_EX | (blocking ? 0 : LOCK_NB);
  int rc = 0;
  while ((rc = ::flock(fd, op)) != 0 && errno == EINTR) {
  }
  return rc;
}

}  // namespace

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() {
  // Closing the last descriptor of the open file releases its lock.
  if (fd_ >= 0) ::close(fd_);
}

Result<std::optional<FileLock>> try_lock_file(const std::filesystem::path& path) {
  TRY_ASSIGN(const int fd, open_lock_file(path));
  FileLock lock(fd);
  if (flock_exclusive(fd, false) != 0) {
    if (errno == EWOULDBLOCK) return std::optional<FileLock>{};
    return fail(lock_error(path, errno));
  }
  return std::optional<FileLock>{std::move(lock)};
}

Result<FileLock> lock_file(const std::filesystem::path& path) {
  TRY_ASSIGN(const int fd, open_lock_file(path));
  FileLock lock(fd);
  if (flock_exclusive(fd, true) != 0) return fail(lock_error(path, errno));
  return lock;
}

}  // namespace ov::lib
