#include "ov/core/private_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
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
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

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

// Gives the temporary the owner and group of the regular file `old` it replaces, where the
// process may and the folder lets nobody else put files in it (private_file.hpp says why).
void keep_owner(int fd, int dir_fd, const struct stat& old) {
  struct stat folder {}, made {};
  if (::fstat(dir_fd, &folder) != 0 || ::fstat(fd, &made) != 0) return;
  const bool closed_folder =
      (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
      (folder.st_uid == ::geteuid() || folder.st_uid == 0 || folder.st_uid == old.st_uid);
  if (!closed_folder || (made.st_uid == old.st_uid && made.st_gid == old.st_gid)) return;
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
}

// Fails with "No space left on device" when the file system of the open file has no block left
// for this process; one that tells no sizes passes.
Result<void> check_space(int fd) {
  struct statvfs fs {};
  if (::fstatvfs(fd, &fs) != 0 || fs.f_blocks == 0) return {};
  const auto available = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
  if (available == 0) return fail(os_error(ENOSPC));
  return {};
}

}  // namespace

struct PendingFile::State {
  Fd owned_dir{-1};  // the directory `begin` opened: closed after the temporary is done with
  int dir_fd = -1;
  std::string name;
  Placing placing;
  std::optional<TemporaryFile> temporary;
};

PendingFile::PendingFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
PendingFile::PendingFile(PendingFile&&) noexcept = default;
PendingFile::~PendingFile() = default;

Result<PendingFile> PendingFile::begin_at(int dir_fd, std::string_view name,
                                          const Placing& placing) {
  auto state = std::make_unique<State>();
  state->dir_fd = dir_fd;
  state->name = std::string(name);
  state->placing = placing;
  // What is at the name now decides the owner and a kept mode.
  struct stat old {};
  const bool replacing =
      placing.when_taken == WhenTaken::replace &&
      ::fstatat(dir_fd, state->name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(old.st_mode);
  const bool kept_mode = placing.keep_mode && replacing;
  const unsigned mode = kept_mode ? old.st_mode & 07777 : placing.mode & 07777;
  const bool exact = kept_mode || !placing.umask_applies;
  // An exact mode is given once the owner is settled; until then no more than the owner's bits.
  TRY_ASSIGN(auto temporary, TemporaryFile::create(dir_fd, exact ? (0600 & mode) : mode));
  if (replacing && placing.keep_owner) keep_owner(temporary.fd(), dir_fd, old);
  if (exact && ::fchmod(temporary.fd(), static_cast<mode_t>(mode)) != 0) {
    return fail(os_error(errno));
  }
  TRY(check_space(temporary.fd()));
  state->temporary.emplace(std::move(temporary));
  return PendingFile(std::move(state));
}

Result<PendingFile> PendingFile::begin(const std::filesystem::path& path,
                                       const Placing& placing) {
  const std::filesystem::path parent = path.parent_path();
  Fd dir(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return fail(os_error(errno));
  TRY_ASSIGN(auto pending, begin_at(dir.get(), path.filename().native(), placing));
  pending.state_->owned_dir = std::move(dir);
  return pending;
}

Result<bool> PendingFile::place(std::string_view content) {
  State& state = *state_;
  if (!state.temporary) return fail(os_error(EBADF));
  TemporaryFile temporary = std::move(*state.temporary);
  state.temporary.reset();
  TRY(write_all(temporary.fd(), content));
  if (state.placing.sync && ::fsync(temporary.fd()) != 0) return fail(os_error(errno));
  // The temporary stays open (and locked) until it is renamed; closing a second descriptor of it
  // reports what only a close reports (a network file system's late write errors).
  const int second = ::fcntl(temporary.fd(), F_DUPFD_CLOEXEC, 0);
  if (second < 0 || ::close(second) != 0) return fail(os_error(errno));
  TRY_ASSIGN(const bool placed,
             temporary.put_at(state.name, state.placing.when_taken == WhenTaken::replace));
  // Makes the new name durable; a failure here changes nothing the caller can act on.
  if (placed && state.placing.sync) (void)::fsync(state.dir_fd);
  return placed;
}

Result<bool> place_file_at(int dir_fd, std::string_view name, std::string_view content,
                           const Placing& placing) {
  TRY_ASSIGN(auto pending, PendingFile::begin_at(dir_fd, name, placing));
  return pending.place(content);
}

Result<bool> place_file_at(int dir_fd, std::string_view name, std::string_view content,
                           unsigned mode, WhenTaken when_taken) {
  return place_file_at(dir_fd, name, content, Placing{.mode = mode, .when_taken = when_taken});
}

Result<bool> place_file(const std::filesystem::path& path, std::string_view content,
                        const Placing& placing) {
  TRY_ASSIGN(auto pending, PendingFile::begin(path, placing));
  return pending.place(content);
}

Result<bool> place_file(const std::filesystem::path& path, std::string_view content, unsigned mode,
                        WhenTaken when_taken) {
  return place_file(path, content, Placing{.mode = mode, .when_taken = when_taken});
}

namespace {

// Replaces `path` through a pending file, after removing the one fixed temporary name
// ("{name}.tmp") that earlier versions used (unlink takes a link planted there itself, never its
// target).
Result<void> replace_at_path(const std::filesystem::path& path, std::string_view content,
                             const Placing& placing) {
  const std::filesystem::path parent = path.parent_path();
  Fd dir(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return fail(os_error(errno));
  const std::string legacy = path.filename().string() + ".tmp";
  (void)::unlinkat(dir.get(), legacy.c_str(), 0);
  TRY(place_file_at(dir.get(), path.filename().native(), content, placing));
  return {};
}

}  // namespace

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
  return replace_at_path(path, content, Placing{.mode = mode});
}

Result<void> rewrite_file(const std::filesystem::path& path, std::string_view content,
                          unsigned new_mode) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      return fail(Error::facility(quoted(path.string()) + " is a symbolic link"));
    }
  } else if (errno != ENOENT) {
    return fail(os_error(errno));
  }
  return replace_at_path(path, content, Placing{.mode = new_mode, .keep_mode = true});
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
