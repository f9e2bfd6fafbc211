#include "ov/core/private_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>
#include <system_error>

#include "ov/core/os_error.hpp"
#include "ov/core/quote.hpp"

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

// Creates the missing directories of `dir`, each owner-only (0700 whatever the umask): a file
// of secrets must not sit in a folder that others may list or fill.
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

// Writes the temporary file and renames it over the target, giving it the owner first when one is
// asked; a temporary file that cannot be renamed into place is removed again.
Result<void> write_and_rename(const std::filesystem::path& temp, const std::filesystem::path& path,
                              std::string_view content, unsigned mode,
                              std::optional<std::pair<uid_t, gid_t>> owner) {
  auto written = write_new_private_file(temp, content, mode);
  // Only a caller that may hand files to another owner can keep it; anyone else's copy stays theirs.
  if (written && owner) (void)::lchown(temp.c_str(), owner->first, owner->second);
  if (written && ::rename(temp.c_str(), path.c_str()) != 0) written = fail(os_error(errno));
  if (!written) {
    (void)::unlink(temp.c_str());
    return written;
  }
  sync_directory(path.parent_path());
  return {};
}

}  // namespace

Result<void> write_private_file(const std::filesystem::path& path, std::string_view content,
                                unsigned mode) {
  const std::filesystem::path parent = path.parent_path();
  TRY(create_private_directories(parent));

  std::filesystem::path temp = path;
  temp += ".tmp";
  // A leftover of an earlier failed write; unlink removes a symbolic link itself, never its target.
  (void)::unlink(temp.c_str());
  return write_and_rename(temp, path, content, mode, std::nullopt);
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
  std::filesystem::path temp = path;
  temp += ".tmp";
  (void)::unlink(temp.c_str());
  return write_and_rename(temp, path, content, mode, owner);
}

Result<void> write_new_private_file(const std::filesystem::path& path, std::string_view content,
                                    unsigned mode) {
  // O_EXCL with O_CREAT also refuses to follow a symbolic link planted at the name.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600 & mode));
  if (fd.get() < 0) return fail(os_error(errno));
  // The umask may have taken bits away; the mode is set exactly before any content is written.
  if (::fchmod(fd.get(), static_cast<mode_t>(mode & 07777)) != 0) return fail(os_error(errno));
  TRY(write_all(fd.get(), content));
  if (::fsync(fd.get()) != 0) return fail(os_error(errno));
  if (fd.close() != 0) return fail(os_error(errno));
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
