#include "workcopy/dir_fd.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <expected>

#include "ov/commands/workcopy/paths.hpp"
#include "ov/core/file_io.hpp"
#include "ov/core/os_error.hpp"
#include "ov/core/private_file.hpp"
#include "workcopy/layout.hpp"

namespace ov::workcopy {

namespace {

// The error of the system call that just failed on the entry `name` of the directory.
std::unexpected<Error> fail_at(const DirFd& dir, std::string_view name) {
  const int e = errno;  // read before anything else can change it
  return fail(path_error(dir.path_of(name), e));
}

// The names of a directory's entries, "." and ".." left out.
Result<std::vector<std::string>> entry_names(const DirFd& dir) {
  const int fd = ::fcntl(dir.get(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return fail(path_error(dir.path(), errno));
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    const int e = errno;
    ::close(fd);
    return fail(path_error(dir.path(), e));
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* d = ::readdir(listing)) {
    const std::string_view n = d->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  const int e = errno;
  ::closedir(listing);
  if (e != 0) return fail(path_error(dir.path(), e));
  return names;
}

}  // namespace

DirFd& DirFd::operator=(DirFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    owner_ = other.owner_;
  }
  return *this;
}

void DirFd::give_made(int made) const {
  if (owner_) lib::give_entry(made, *owner_);
}

DirFd::~DirFd() {
  if (fd_ >= 0) ::close(fd_);
}

Error path_error(const std::filesystem::path& path, int errno_value) {
  return Error::facility(path.string(), {os_error(errno_value).message()});
}

std::pair<std::string_view, std::string_view> split_parent(std::string_view rel) {
  const auto slash = rel.rfind('/');
  if (slash == std::string_view::npos) return {{}, rel};
  return {rel.substr(0, slash), rel.substr(slash + 1)};
}

namespace {

// The owner and group of the working copy whose root is open as `root`: its ".orvelle"'s, or the
// root's own while it has none.
std::optional<lib::EntryOwner> copy_owner(int root) {
  struct stat st {};
  const std::string own(layout::own_dir);
  if (::fstatat(root, own.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
    return lib::owner_of(st);
  if (::fstat(root, &st) == 0) return lib::owner_of(st);
  return std::nullopt;
}

// Where opening a directory failed: the system's error and the path it concerns, or, where the
// directory could not be made, the maker's error (a marked or read-only folder named).
struct OpenFailure {
  int errno_value;
  std::filesystem::path path;
  std::optional<Error> not_made{};
};

// The error of a failure to open or make a directory: "{path}: {cause}".
Error open_error(const OpenFailure& failure) {
  if (failure.not_made)
    return Error::facility(failure.path.string(), {failure.not_made->message()});
  return path_error(failure.path, failure.errno_value);
}

// Makes the directory `name` of `dir` the one way every folder is made (`lib::make_folder_at`),
// taking the working copy's owner: the folder made, open, or an empty one where something was
// there already.
Result<lib::MadeFolder> make_in(const DirFd& dir, const std::string& name) {
  return lib::make_folder_at(dir.get(), dir.path(), name, lib::FolderMaking{.owner = dir.owner()});
}

// Opens each "/"-separated directory of `rel_dir` below `dir` in turn without following links,
// creating the missing ones when `create`.
std::expected<DirFd, OpenFailure> descend(DirFd dir, std::string_view rel_dir, bool create) {
  while (!rel_dir.empty()) {
    const auto slash = rel_dir.find('/');
    const std::string name(rel_dir.substr(0, slash));
    rel_dir = slash == std::string_view::npos ? std::string_view() : rel_dir.substr(slash + 1);
    int fd = -1;
    if (create) {
      auto made = make_in(dir, name);
      if (!made) return std::unexpected(OpenFailure{0, dir.path_of(name), std::move(made.error())});
      fd = made->release();
    }
    if (fd < 0)
      fd = ::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      const int e = errno;
      return std::unexpected(OpenFailure{e, dir.path_of(name)});
    }
    dir = DirFd(fd, dir.path_of(name), dir.owner());
  }
  return dir;
}

// Opens `root` (following links: it is the user's choice), then `rel_dir` below it as descend.
std::expected<DirFd, OpenFailure> open_below(const std::filesystem::path& root,
                                             std::string_view rel_dir, bool create) {
  const int fd = ::open(root.empty() ? "." : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(OpenFailure{errno, root});
  // Paths below the root are shown without the "." a root reached as "dir/." holds.
  return descend(DirFd(fd, root.empty() ? root : without_dots(root), copy_owner(fd)), rel_dir,
                 create);
}

}  // namespace

Result<DirFd> open_dir(const std::filesystem::path& root, std::string_view rel_dir, bool create) {
  if (create) {
    if (auto made = lib::create_directories(root); !made)
      return fail(Error::facility(root.string(), {made.error().full_text()}));
  }
  auto opened = open_below(root, rel_dir, create);
  if (!opened) return fail(open_error(opened.error()));
  return std::move(*opened);
}

Result<DirFd> open_dir_at(const DirFd& base, std::string_view rel_dir, bool create) {
  const int fd = ::fcntl(base.get(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return fail(path_error(base.path(), errno));
  auto opened = descend(DirFd(fd, base.path(), base.owner()), rel_dir, create);
  if (!opened) return fail(open_error(opened.error()));
  return std::move(*opened);
}

Result<DirFd> open_existing_dir(const std::filesystem::path& root, std::string_view rel_dir) {
  auto opened = open_below(root, rel_dir, false);
  if (opened) return std::move(*opened);
  if (opened.error().errno_value == ENOENT) return DirFd();
  return fail(path_error(opened.error().path, opened.error().errno_value));
}

Result<DirFd> open_standing_dir(const std::filesystem::path& root, std::string_view rel_dir) {
  auto opened = open_below(root, rel_dir, false);
  if (opened) return std::move(*opened);
  const int e = opened.error().errno_value;
  if (e == ENOENT) return DirFd();
  // A link on the way fails as well: what is behind it is not below the root.
  struct stat st {};
  if (e == ENOTDIR && opened.error().path != root &&
      ::lstat(opened.error().path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
      !S_ISLNK(st.st_mode))
    return DirFd();
  return fail(path_error(opened.error().path, e));
}

Result<DirFd> open_existing_dir_at(const DirFd& base, std::string_view rel_dir) {
  const int fd = ::fcntl(base.get(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return fail(path_error(base.path(), errno));
  auto opened = descend(DirFd(fd, base.path(), base.owner()), rel_dir, false);
  if (opened) return std::move(*opened);
  if (opened.error().errno_value == ENOENT) return DirFd();
  return fail(path_error(opened.error().path, opened.error().errno_value));
}

Result<void> replace_file_at(const DirFd& dir, std::string_view name, std::string_view bytes,
                             ReplaceOptions options) {
  // The fixed temporary name of earlier versions, left by an interrupted write: every writer of
  // the working copy holds its lock, so none still writes it. unlink takes a planted link itself,
  // never its target.
  (void)::unlinkat(dir.get(), std::string(legacy_write_temp_name).c_str(), 0);
  // The file being replaced keeps its permission bits (a 0600 file stays private).
  const lib::Placing placing{.mode = 0666,
                             .keep_mode = options.keep_mode,
                             .umask_applies = true,
                             .sync = options.sync,
                             .owner = dir.owner()};
  if (auto placed = lib::place_file_at(dir.get(), name, bytes, placing); !placed) {
    return fail(std::move(placed.error())
                    .context(fmt::format("writing {}", dir.path_of(name).string())));
  }
  return {};
}

mode_t entry_type(const DirFd& dir, std::string_view name) {
  struct stat st {};
  if (::fstatat(dir.get(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  return st.st_mode & S_IFMT;
}

Result<std::optional<std::string>> read_entry(int dir, std::string_view name) {
  return lib::read_file_at_if_exists(
      dir, std::string(name), [](const lib::FileOwnership&) -> Result<void> { return {}; },
      O_NOFOLLOW);
}

Result<void> make_dir_at(const DirFd& dir, std::string_view name) {
  auto made = make_in(dir, std::string(name));
  if (!made) return fail(open_error(OpenFailure{0, dir.path_of(name), std::move(made.error())}));
  if (made->get() < 0) return fail(path_error(dir.path_of(name), EEXIST));
  return {};
}

Result<void> rename_at(const DirFd& from_dir, std::string_view from, const DirFd& to_dir,
                       std::string_view to) {
  if (::renameat(from_dir.get(), std::string(from).c_str(), to_dir.get(),
                 std::string(to).c_str()) != 0) {
    const int e = errno;
    return fail(Error::facility(fmt::format("moving {} to {}", from_dir.path_of(from).string(),
                                            to_dir.path_of(to).string()),
                                {os_error(e).message()}));
  }
  return {};
}

Result<void> unlink_at(const DirFd& dir, std::string_view name) {
  if (::unlinkat(dir.get(), std::string(name).c_str(), 0) != 0 && errno != ENOENT)
    return fail_at(dir, name);
  return {};
}

Result<void> remove_tree_at(const DirFd& dir, std::string_view name) {
  const std::string entry(name);
  struct stat st {};
  if (::fstatat(dir.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return fail_at(dir, name);
  }
  if (!S_ISDIR(st.st_mode)) return unlink_at(dir, name);
  {
    TRY_ASSIGN(const DirFd sub, open_dir_at(dir, name, false));
    TRY_ASSIGN(const auto names, entry_names(sub));
    for (const auto& n : names) TRY(remove_tree_at(sub, n));
  }
  if (::unlinkat(dir.get(), entry.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
    return fail_at(dir, name);
  return {};
}

Result<void> sync_file_system(const DirFd& dir) {
  if (::syncfs(dir.get()) != 0) return fail(path_error(dir.path(), errno));
  return {};
}

}  // namespace ov::workcopy
