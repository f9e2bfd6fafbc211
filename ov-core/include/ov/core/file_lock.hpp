#pragma once
// Exclusive locks between processes on a lock file (flock), for read-modify-write runs that
// must not interleave with another process's.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "ov/core/entry_owner.hpp"
#include "ov/core/error.hpp"
#include "ov/core/file_io.hpp"

namespace ov::lib {

// How `lock_file` waits while another process holds the lock. A holder may be stopped or hung,
// so the wait says what it waits for and has an end.
struct LockWait {
  // After this long `notice` is called, once, with "waiting for {quoted path}, which another
  // process holds".
  std::chrono::milliseconds notice_after{std::chrono::seconds(1)};
  // After this long the wait fails: "{path}: another process has held it for {n} s: end that
  // process (a stopped or hung command, possibly of another user), then try again".
  std::chrono::milliseconds give_up_after{std::chrono::seconds(30)};
  std::function<void(std::string_view)> notice;
  // The clock and the pause between tries; empty: the steady clock and a real sleep. Tests give
  // their own, so that no test waits for real.
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> pause;
};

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
  friend Result<std::optional<FileLock>> try_lock_file(const std::filesystem::path& path,
                                                       std::optional<EntryOwner> owner);
  friend Result<FileLock> lock_file(const std::filesystem::path& path, const LockWait& wait,
                                    const FileVetting& vet);
  explicit FileLock(int fd) : fd_(fd) {}

  int fd_ = -1;
};

// Opens the lock file at `path` (created 0600, exclusively, when missing; made 0600 when it is the
// user's own with another mode; never through a symbolic link; its content is never read or
// written) and takes its lock if no other process holds it: nullopt when one does. A lock file
// this call created in a folder of the user that sudo runs root for is given to that user
// (sudo_user.hpp); with `owner` (the owner of the tree the lock guards, a working copy's), it is
// given that owner instead (`give_entry`). A lock file that was there already keeps its owner and
// group, whoever runs: only what the process has just made is given. The folder must exist.
// Errors name the path quoted ("\"{path}\": {cause}").
Result<std::optional<FileLock>> try_lock_file(const std::filesystem::path& path,
                                              std::optional<EntryOwner> owner = std::nullopt);

// As `try_lock_file`, but waits for a holder to let go, as `wait` says. `vet` judges the opened
// lock file before its lock is asked for (a lock file another user may hold at will is refused
// there); its failure is the error, naming the path.
Result<FileLock> lock_file(const std::filesystem::path& path, const LockWait& wait = {},
                           const FileVetting& vet = {});

}  // namespace ov::lib
