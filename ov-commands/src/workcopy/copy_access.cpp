#include "ov/commands/workcopy/copy_access.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "ov/commands/workcopy/paths.hpp"
#include "ov/core/in_the_way.hpp"
#include "ov/core/quote.hpp"
#include "workcopy/dir_fd.hpp"
#include "workcopy/layout.hpp"

namespace ov::workcopy {

namespace {

// The refusal of the entry at `path`, of the owner in `st`, that the process may not change.
Error refusal(const std::filesystem::path& root, const std::filesystem::path& path,
              const struct stat& st, std::string_view what) {
  const std::filesystem::path shown_root = without_dots(root);
  const std::string head = fmt::format("{} belongs to uid {}, and you (uid {}) cannot {}",
                                       path.string(), st.st_uid, ::geteuid(), what);
  // The copy's owner is that of its ".orvelle", else of its root.
  struct stat copy {};
  if (::lstat(layout::own_path(shown_root).c_str(), &copy) != 0 || !S_ISDIR(copy.st_mode))
    (void)::stat(shown_root.c_str(), &copy);
  if (copy.st_uid == st.st_uid) {
    return Error::plain(fmt::format("{}, as does the working copy at {}; run the command as uid {}",
                                    head, shown_root.string(), st.st_uid));
  }
  return Error::plain(fmt::format(
      "{}; run `sudo chown -R {}:{} {}` to give the working copy at {} back to its owner (uid {}), "
      "then run the command again",
      head, copy.st_uid, copy.st_gid, shell_word(shown_root.native()), shown_root.string(),
      copy.st_uid));
}

// Whether access(2) for the process's effective user refuses `mode` on the entry `name` of the
// open directory (".": the directory itself), owned as `st` says, for want of a right, not for
// another reason, and the entry is another identity's: one of the user's own that they made
// read-only is theirs to mend, and the system's error says so.
bool refused(int dir, const char* name, int mode, const struct stat& st) {
  return st.st_uid != ::geteuid() && lib::kernel_refuses(dir, name, mode);
}

// Checks the open folder at `path` and every folder below it, never through a link.
Result<void> check_folder_tree(const std::filesystem::path& root, int fd,
                               const std::filesystem::path& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  if (refused(fd, ".", R_OK | W_OK | X_OK, st))
    return fail(refusal(root, path, st, "change what it holds"));
  const int listed = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (listed < 0) return {};
  DIR* listing = ::fdopendir(listed);
  if (!listing) {
    ::close(listed);
    return {};
  }
  std::vector<std::string> folders;
  while (const dirent* d = ::readdir(listing)) {
    const std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    struct stat entry {};
    if (d->d_type == DT_DIR ||
        (d->d_type == DT_UNKNOWN &&
         ::fstatat(::dirfd(listing), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(entry.st_mode)))
      folders.push_back(name);
  }
  Result<void> result;
  for (const auto& name : folders) {
    const int sub =
        ::openat(::dirfd(listing), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
      struct stat entry {};
      if ((errno == EACCES || errno == EPERM) &&
          ::fstatat(::dirfd(listing), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
          entry.st_uid != ::geteuid()) {
        result = fail(refusal(root, path / name, entry, "change what it holds"));
        break;
      }
      continue;  // gone meanwhile, or a link: the command itself says what is wrong there
    }
    result = check_folder_tree(root, sub, path / name);
    ::close(sub);
    if (!result) break;
  }
  ::closedir(listing);
  return result;
}

}  // namespace

Result<void> check_may_write(const std::filesystem::path& root, std::string_view rel) {
  if (::geteuid() == 0) return {};
  const std::filesystem::path shown_root = without_dots(root);
  // The nearest folder of the way that stands: the root, or one of the folders below it.
  std::filesystem::path folder = shown_root;
  std::string_view rest = split_parent(rel).first;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::filesystem::path next = folder / std::string(rest.substr(0, slash));
    struct stat st {};
    if (::lstat(next.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) break;
    folder = next;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  struct stat st {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return {};
  if (refused(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, st))
    return fail(refusal(root, folder, st, "change what it holds"));
  return {};
}

Result<void> check_may_change_own(const std::filesystem::path& root) {
  if (::geteuid() == 0) return {};
  TRY_ASSIGN(const DirFd own, open_existing_dir(root, layout::own_dir));
  if (own.get() < 0) return {};
  TRY(check_folder_tree(root, own.get(), own.path()));
  const std::string lock(layout::lock);
  struct stat st {};
  if (::fstatat(own.get(), lock.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
      refused(own.get(), lock.c_str(), R_OK | W_OK, st))
    return fail(refusal(root, own.path_of(layout::lock), st, "take it"));
  return {};
}

}  // namespace ov::workcopy
