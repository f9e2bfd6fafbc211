#include "workcopy/dir_fd.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "ov/core/os_error.hpp"

namespace ov::workcopy {

DirFd& DirFd::operator=(DirFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

DirFd::~DirFd() {
  if (fd_ >= 0) ::close(fd_);
}

std::pair<std::string_view, std::string_view> split_parent(std::string_view rel) {
  const auto slash = rel.rfind('/');
  if (slash == std::string_view::npos) return {{}, rel};
  return {rel.substr(0, slash), rel.substr(slash + 1)};
}

Result<DirFd> open_dir(const std::filesystem::path& root, std::string_view rel_dir, bool create) {
  if (create) {
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    if (ec) return fail(os_error(ec.value()));
  }
  DirFd dir(::open(root.empty() ? "." : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return fail(os_error(errno));
  if (rel_dir.empty()) return dir;
  return open_dir_at(dir.get(), rel_dir, create);
}

Result<DirFd> open_dir_at(int base, std::string_view rel_dir, bool create) {
  DirFd dir(::fcntl(base, F_DUPFD_CLOEXEC, 0));
  if (dir.get() < 0) return fail(os_error(errno));
  while (!rel_dir.empty()) {
    const auto slash = rel_dir.find('/');
    const std::string name(rel_dir.substr(0, slash));
    rel_dir = slash == std::string_view::npos ? std::string_view() : rel_dir.substr(slash + 1);
    if (create && ::mkdirat(dir.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
      return fail(os_error(errno));
    DirFd next(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return fail(os_error(errno));
    dir = std::move(next);
  }
  return dir;
}

Result<DirFd> open_existing_dir(const std::filesystem::path& root, std::string_view rel_dir) {
  auto dir = open_dir(root, rel_dir, false);
  if (!dir && dir.error().message() == os_error(ENOENT).message()) return DirFd();
  return dir;
}

Result<void> replace_file_at(int dir, std::string_view name, std::string_view bytes,
                             ReplaceOptions options) {
  const std::string target(name);
  // One fixed hidden name per directory: any file name fits, and leftovers cannot pile up.
  const std::string temp = std::string(write_temp_name);
  // A leftover of an interrupted write; unlink takes a planted link itself, never its target.
  (void)::unlinkat(dir, temp.c_str(), 0);
  const int fd =
      ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return fail(os_error(errno));
  const auto failed = [&](int e) {
    ::close(fd);
    (void)::unlinkat(dir, temp.c_str(), 0);
    return fail(os_error(e));
  };
  // The file being replaced keeps its permission bits (a 0600 file stays private).
  struct stat old {};
  if (options.keep_mode && ::fstatat(dir, target.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 07777) != 0)
    return failed(errno);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (options.sync && ::fsync(fd) != 0) return failed(errno);
  if (::close(fd) != 0 || ::renameat(dir, temp.c_str(), dir, target.c_str()) != 0) {
    const int e = errno;
    (void)::unlinkat(dir, temp.c_str(), 0);
    return fail(os_error(e));
  }
  return {};
}

Result<void> remove_tree_at(int dir, std::string_view name) {
  const std::string entry(name);
  struct stat st {};
  if (::fstatat(dir, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return fail(os_error(errno));
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(dir, entry.c_str(), 0) != 0 && errno != ENOENT) return fail(os_error(errno));
    return {};
  }
  const int fd = ::openat(dir, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(os_error(errno));
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    const int e = errno;
    ::close(fd);
    return fail(os_error(e));
  }
  std::vector<std::string> names;
  while (const dirent* d = ::readdir(listing)) {
    const std::string_view n = d->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  Result<void> result;
  for (const auto& n : names) {
    result = remove_tree_at(::dirfd(listing), n);
    if (!result) break;
  }
  ::closedir(listing);
  if (!result) return result;
  if (::unlinkat(dir, entry.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
    return fail(os_error(errno));
  return {};
}

}  // namespace ov::workcopy
