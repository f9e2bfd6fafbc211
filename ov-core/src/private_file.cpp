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
  int release() { return std::exchange(fd_, -1); }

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

// Whether two stats are of one file.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The path at which the links of the last name of `path` end, each link's target taken from the
// folder of the link, as the kernel follows them; the path itself when it is no link. What is at
// the end may be missing (a dangling link: the file is made there).
Result<std::filesystem::path> last_links_followed(std::filesystem::path path) {
  // As many links as the kernel follows in one path (MAXSYMLINKS).
  for (int hop = 0; hop <= 40; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return path;
      return fail(os_error(errno));
    }
    if (!S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (ec) return fail(os_error(ec.value()));
    // Joined as text, never normalised: "a/../b" goes up from where the link "a" leads.
    path = target.is_absolute() ? std::move(target) : path.parent_path() / target;
  }
  return fail(os_error(ELOOP));
}

}  // namespace

struct PendingFile::State {
  Fd owned_dir{-1};  // the directory `begin` opened: closed after the temporary is done with
  int dir_fd = -1;
  std::string name;
  Placing placing;
  std::optional<TemporaryFile> temporary;
  Fd stream{-1};  // a pipe or a device that a typed path leads to, open for writing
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
  remove_earlier_leftovers(dir_fd, state->name, placing.earlier);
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

Result<PendingFile> PendingFile::begin_typed(const std::filesystem::path& path,
                                             const Placing& placing) {
  // What the path leads to, every link followed as the kernel follows them (also /dev/stdout to
  // /proc/self/fd/1 to a pipe, which no name reaches).
  Fd probe(::open(path.c_str(), O_PATH | O_CLOEXEC));
  struct stat there {};
  if (probe.get() < 0) {
    if (errno != ENOENT) return fail(os_error(errno));
  } else if (::fstat(probe.get(), &there) != 0) {
    return fail(os_error(errno));
  }
  if (probe.get() >= 0 && S_ISDIR(there.st_mode)) return fail(os_error(EISDIR));
  if (probe.get() >= 0 && !S_ISREG(there.st_mode)) {
    // Opened as it is: nothing created, nothing truncated.
    Fd stream(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (stream.get() < 0) return fail(os_error(errno));
    struct stat opened {};
    if (::fstat(stream.get(), &opened) != 0) return fail(os_error(errno));
    // Something else was put there meanwhile: written as nothing the user saw.
    if (!same_file(opened, there)) return fail(os_error(EAGAIN));
    auto state = std::make_unique<State>();
    state->placing = placing;
    state->stream = std::move(stream);
    return PendingFile(std::move(state));
  }
  // A regular file, or nothing yet: placed where the links end.
  TRY_ASSIGN(const std::filesystem::path file, last_links_followed(path));
  if (!file.has_filename()) return fail(os_error(EISDIR));
  Placing at_file = placing;
  if (probe.get() >= 0) {
    struct stat found {};
    // A file open under /proc/self/fd that was removed, or one that moved meanwhile.
    if (::lstat(file.c_str(), &found) != 0 || !same_file(found, there)) {
      return fail(Error::facility("it leads to a file that no path names any more"));
    }
  }
  // Earlier writers wrote at the typed name itself, never where its links lead.
  if (file != path) at_file.earlier = EarlierWriter::none;
  return begin(file, at_file);
}

Result<bool> PendingFile::place(std::string_view content) {
  State& state = *state_;
  if (state.stream.get() >= 0) {
    const int fd = state.stream.release();
    const auto written = write_all(fd, content);
    const int closed = ::close(fd);
    TRY(written);
    if (closed != 0) return fail(os_error(errno));
    return true;
  }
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

Result<bool> place_typed_file(const std::filesystem::path& path, std::string_view content,
                              const Placing& placing) {
  TRY_ASSIGN(auto pending, PendingFile::begin_typed(path, placing));
  return pending.place(content);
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
  TRY(create_private_directories(path.parent_path()));
  TRY(place_file(path, content, Placing{.mode = mode, .earlier = EarlierWriter::private_file}));
  return {};
}

Result<void> write_typed_private_file(const std::filesystem::path& path, std::string_view content,
                                      unsigned mode) {
  TRY(create_private_directories(path.parent_path()));
  TRY(place_typed_file(path, content,
                       Placing{.mode = mode, .earlier = EarlierWriter::private_file}));
  return {};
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
  TRY(place_file(
      path, content,
      Placing{.mode = new_mode, .keep_mode = true, .earlier = EarlierWriter::private_file}));
  return {};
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
