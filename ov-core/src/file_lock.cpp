#include "ov/core/file_lock.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

#include "ov/core/os_error.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/sudo_user.hpp"

namespace ov::lib {
namespace {

// Every error of a lock names its path quoted: a line feed or control character in it (from
// ORVELLECTL_CONFIG, say) neither splits the message nor reaches a terminal raw.
std::string shown(const std::filesystem::path& path) { return ov::quoted(path.string()); }

Error lock_error(const std::filesystem::path& path, int errno_value) {
  return os_error(errno_value).context(shown(path));
}

// The lock file open for reading and writing. One of the user's own is made owner-only: a lock
// file others may read (left so by an earlier version or by hand) could be opened and held by
// another user through a read-only descriptor, which flock allows. One this call made in a folder
// of the user that sudo runs root for is theirs, as what it guards is, so that their own commands
// can take it after root's; with `owner`, it is given that owner instead. One that was there
// already keeps its owner, whoever runs.
Result<int> open_lock_file(const std::filesystem::path& path,
                           std::optional<EntryOwner> owner = std::nullopt) {
  auto opened = open_or_make_at(AT_FDCWD, path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (!opened) return fail(std::move(opened.error()).context(shown(path)));
  const bool made = opened->made;
  const int fd = opened->fd.release();
  struct stat st {};
  if (::fstat(fd, &st) != 0 ||
      (st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0)) {
    const int error = errno;
    ::close(fd);
    return fail(lock_error(path, error));
  }
  if (!made) return fd;
  if (owner) {
    give_entry(fd, *owner);
    return fd;
  }
  const std::filesystem::path folder_path = path.parent_path();
  struct stat folder {};
  if (::stat(folder_path.empty() ? "." : folder_path.c_str(), &folder) == 0) {
    give_to_sudo_user(fd, folder);
  }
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

Result<std::optional<FileLock>> try_lock_file(const std::filesystem::path& path,
                                              std::optional<EntryOwner> owner) {
  TRY_ASSIGN(const int fd, open_lock_file(path, owner));
  FileLock lock(fd);
  if (flock_exclusive(fd, false) != 0) {
    if (errno == EWOULDBLOCK) return std::optional<FileLock>{};
    return fail(lock_error(path, errno));
  }
  return std::optional<FileLock>{std::move(lock)};
}

Result<FileLock> lock_file(const std::filesystem::path& path, const LockWait& wait,
                           const FileVetting& vet) {
  using std::chrono::milliseconds;
  const auto now = [&] { return wait.now ? wait.now() : std::chrono::steady_clock::now(); };
  const auto pause = [&](milliseconds span) {
    if (wait.pause) {
      wait.pause(span);
    } else {
      std::this_thread::sleep_for(span);
    }
  };

  TRY_ASSIGN(const int fd, open_lock_file(path));
  FileLock lock(fd);
  if (vet) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(lock_error(path, errno));
    if (auto judged = vet(FileOwnership{st.st_uid, static_cast<std::uint32_t>(st.st_mode & 07777)});
        !judged) {
      return fail(std::move(judged.error()).context(shown(path)));
    }
  }
  // Tries often at first, as a holder mostly lets go within milliseconds, then ten times a
  // second; flock offers no wait with an end of its own.
  const auto start = now();
  bool told = false;
  milliseconds step{2};
  for (;;) {
    if (flock_exclusive(fd, false) == 0) return lock;
    if (errno != EWOULDBLOCK) return fail(lock_error(path, errno));
    const auto waited = std::chrono::duration_cast<milliseconds>(now() - start);
    if (waited >= wait.give_up_after) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait.give_up_after);
      return fail(Error::facility(fmt::format("another process has held it for {} s: end that "
                                              "process (a stopped or hung command, possibly of "
                                              "another user), then try again",
                                              seconds.count()))
                      .context(shown(path)));
    }
    if (!told && waited >= wait.notice_after) {
      told = true;
      if (wait.notice) {
        wait.notice(fmt::format("waiting for {}, which another process holds", shown(path)));
      }
    }
    const milliseconds next_mark = told ? wait.give_up_after : wait.notice_after;
    pause(std::clamp(next_mark - waited, milliseconds{1}, step));
    step = std::min(step * 2, milliseconds{100});
  }
}

}  // namespace ov::lib
