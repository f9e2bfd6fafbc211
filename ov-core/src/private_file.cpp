#include "ov/core/private_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "ov/core/os_error.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/temporary_files.hpp"

namespace ov::lib {
namespace {

// Closes the descriptor on every path out of the write.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the error of close itself (data may only fail to reach the disk here).
  int close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

Result<void> write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Makes the rename itself durable; a failure here changes nothing the caller can act on.
void sync_directory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// A temporary file of one write: its name, and the guard that keeps the name known to the
// signal handler from before the file exists until the write is over.
struct Temporary {
  std::string name;
  std::optional<TemporaryFileGuard> guard;
};

// Opens a new temporary file of a name `draw_name` gives in the open directory (AT_FDCWD: a path
// from the current directory), exclusively: O_EXCL with O_CREAT also refuses to follow a symbolic
// link planted at the name. No more than `mode` allows, and at most owner-only, until `fill` sets
// the exact mode. The descriptor, or -1 with errno set.
int create_temporary(int dir_fd, const std::function<std::string()>& draw_name, unsigned mode,
                     Temporary& temp) {
  int fd = -1;
  // A taken name is a collision of random bits or a planted file: another name is drawn.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temp.name = draw_name();
    temp.guard.emplace(dir_fd, temp.name);
    fd = ::openat(dir_fd, temp.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600 & mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  return fd;
}

// Gives the new file its exact mode (the umask may have taken bits away) before any content is
// written, then writes, flushes to disk and closes it.
Result<void> fill(Fd& fd, std::string_view content, unsigned mode) {
  if (::fchmod(fd.get(), static_cast<mode_t>(mode & 07777)) != 0) return fail(os_error(errno));
  TRY(write_all(fd.get(), content));
  if (::fsync(fd.get()) != 0) return fail(os_error(errno));
  if (fd.close() != 0) return fail(os_error(errno));
  return {};
}

// "{name}.tmp.": every temporary name of a write of `path` starts so.
std::string temp_prefix(const std::filesystem::path& path) {
  return path.filename().string() + ".tmp.";
}

// Whether `rest` (a temporary name after its prefix) is "{pid}.{16 hex digits}" of a process that
// no longer runs.
bool names_a_dead_writer(std::string_view rest) {
  const std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos || rest.size() - dot - 1 != 16) return false;
  if (rest.substr(dot + 1).find_first_not_of("0123456789abcdef") != std::string_view::npos) {
    return false;
  }
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + dot, pid);
  if (ec != std::errc() || end != rest.data() + dot || pid <= 0) return false;
  return process_ended(pid);
}

// Removes what killed writes of `path` left beside it: temporary files of processes that have
// ended, and the one fixed name ("{name}.tmp") that earlier versions used. The temporary file of
// a writer still running is never touched. unlink removes a symbolic link itself, never its
// target; failures change nothing for the write at hand and are ignored.
void remove_leftovers(const std::filesystem::path& path) {
  const std::filesystem::path dir = path.parent_path();
  DIR* listing = ::opendir(dir.empty() ? "." : dir.c_str());
  if (listing == nullptr) return;
  const std::string prefix = temp_prefix(path);
  const std::string legacy = path.filename().string() + ".tmp";
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == legacy ||
        (name.starts_with(prefix) && names_a_dead_writer(name.substr(prefix.size())))) {
      (void)::unlinkat(::dirfd(listing), entry->d_name, 0);
    }
  }
  ::closedir(listing);
}

// Replaces `path` through a temporary file of this write alone ("{path}.tmp.{pid}.{random}"),
// so concurrent writers of one path never meet at a temporary name and the last rename decides
// the content. The temporary file gets the owner first when one is asked; one that cannot be
// renamed into place is removed again.
Result<void> replace_through_temp(const std::filesystem::path& path, std::string_view content,
                                  unsigned mode, std::optional<std::pair<uid_t, gid_t>> owner) {
  remove_leftovers(path);
  const std::string stem = path.string() + ".tmp." + std::to_string(::getpid()) + ".";
  Temporary temporary;
  const int fd = create_temporary(
      AT_FDCWD, [&] { return stem + random_hex(); }, mode, temporary);
  if (fd < 0) return fail(os_error(errno));
  const std::string& temp = temporary.name;
  Fd file(fd);
  auto written = fill(file, content, mode);
  // Only a caller that may hand files to another owner can keep it; anyone else's copy stays
  // theirs.
  if (written && owner) (void)::lchown(temp.c_str(), owner->first, owner->second);
  if (written && ::rename(temp.c_str(), path.c_str()) != 0) written = fail(os_error(errno));
  if (!written) {
    (void)::unlink(temp.c_str());
    return written;
  }
  sync_directory(path.parent_path());
  return {};
}

// Puts the filled temporary file at the name, over what is there or only where nothing is;
// the temporary name is gone afterwards whatever happened. Without RENAME_NOREPLACE (a file
// system that lacks it) a hard link does the same: it never replaces either.
Result<bool> put_in_place(int dir_fd, const std::string& temp, const std::string& name,
                          WhenTaken when_taken) {
  const int rc = when_taken == WhenTaken::replace
                     ? ::renameat(dir_fd, temp.c_str(), dir_fd, name.c_str())
                     : ::renameat2(dir_fd, temp.c_str(), dir_fd, name.c_str(), RENAME_NOREPLACE);
  if (rc == 0) return true;
  int e = errno;
  bool placed = false;
  if (when_taken == WhenTaken::keep && (e == EINVAL || e == ENOSYS)) {
    placed = ::linkat(dir_fd, temp.c_str(), dir_fd, name.c_str(), 0) == 0;
    e = errno;
  }
  (void)::unlinkat(dir_fd, temp.c_str(), 0);
  if (placed) return true;
  if (when_taken == WhenTaken::keep && e == EEXIST) return false;
  return fail(os_error(e));
}

}  // namespace

Result<bool> place_file_at(int dir_fd, std::string_view name, std::string_view content,
                           unsigned mode, WhenTaken when_taken) {
  const std::string target(name);
  remove_ended_writers_temporaries(dir_fd);
  Temporary temporary;
  const int fd = create_temporary(dir_fd, temporary_name, mode, temporary);
  if (fd < 0) return fail(os_error(errno));
  const std::string& temp = temporary.name;
  Fd file(fd);
  if (auto filled = fill(file, content, mode); !filled) {
    (void)::unlinkat(dir_fd, temp.c_str(), 0);
    return fail(std::move(filled.error()));
  }
  TRY_ASSIGN(const bool placed, put_in_place(dir_fd, temp, target, when_taken));
  // Makes the new name durable; a failure here changes nothing the caller can act on.
  if (placed) (void)::fsync(dir_fd);
  return placed;
}

Result<bool> place_file(const std::filesystem::path& path, std::string_view content, unsigned mode,
                        WhenTaken when_taken) {
  const std::filesystem::path parent = path.parent_path();
  Fd dir(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return fail(os_error(errno));
  return place_file_at(dir.get(), path.filename().native(), content, mode, when_taken);
}

Result<void> create_private_directories(const std::filesystem::path& dir) {
  std::error_code ec;
  if (dir.empty() || std::filesystem::is_directory(dir, ec)) return {};
  TRY(create_private_directories(dir.parent_path()));
  if (::mkdir(dir.c_str(), 0700) != 0) {
    if (errno != EEXIST) return fail(os_error(errno));
    // Made by someone else meanwhile, or something else is in the folder's place.
    if (std::filesystem::is_directory(dir, ec)) return {};
    return fail(os_error(ENOTDIR));
  }
  if (::chmod(dir.c_str(), 0700) != 0) return fail(os_error(errno));
  return {};
}

Result<void> write_private_file(const std::filesystem::path& path, std::string_view content,
                                unsigned mode) {
  const std::filesystem::path parent = path.parent_path();
  TRY(create_private_directories(parent));
  return replace_through_temp(path, content, mode, std::nullopt);
}

Result<void> rewrite_file(const std::filesystem::path& path, std::string_view content,
                          unsigned new_mode) {
  struct stat st{};
  std::optional<std::pair<uid_t, gid_t>> owner;
  unsigned mode = new_mode;
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      return fail(Error::facility(quoted(path.string()) + " is a symbolic link"));
    }
    mode = st.st_mode & 07777;
    owner = std::pair{st.st_uid, st.st_gid};
  } else if (errno != ENOENT) {
    return fail(os_error(errno));
  }
  return replace_through_temp(path, content, mode, owner);
}

Result<void> create_private_dir(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return fail(os_error(ec.value()));
  }
  if (::mkdir(path.c_str(), 0700) == 0) return {};
  if (errno != EEXIST) return fail(os_error(errno));
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return fail(os_error(errno));
  if (S_ISLNK(st.st_mode)) {
    return fail(Error::facility("is a symbolic link, not a directory"));
  }
  if (!S_ISDIR(st.st_mode)) return fail(os_error(ENOTDIR));
  if (st.st_uid != ::geteuid()) {
    return fail(Error::facility("belongs to another user"));
  }
  if ((st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0) {
    return fail(os_error(errno));
  }
  return {};
}

}  // namespace ov::lib
