#pragma once
// Exclusive locks between processes on a lock file (flock), for read-modify-write runs that
// must not interleave with another process's.

#include <filesystem>
#include <optional>

#include "ov/core/error.hpp"

namespace ov::lib {

// Holds an exclusive flock on an open lock file until it is destroyed. The kernel drops the lock
// when the process dies, so a killed command never leaves a stale lock behind.
class FileLock {
 public:
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  friend Result<std::optional<FileLock>> try_lock_file(const std::filesystem::path& path);
  friend Result<FileLock> lock_file(const std::filesystem::path& path);
  explicit FileLock(int fd) : fd_(fd) {}

  int fd_ = -1;
};

// Opens the lock file at `path` (created 0600 when missing, never through a symbolic link; its
// content is never read or written) and takes its lock if no other process holds it: nullopt
// when one does. The folder must exist. Errors name the path ("{path}: {cause}").
Result<std::optional<FileLock>> try_lock_file(const std::filesystem::path& path);

// As `try_lock_file`, but waits for a holder to let go.
Result<FileLock> lock_file(const std::filesystem::path& path);

}  // namespace ov::lib
