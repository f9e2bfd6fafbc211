#include "ov/core/folders.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "inode_marks.hpp"
#include "ov/core/os_error.hpp"
#include "ov/core/quote.hpp"
#include "ov/core/sudo_user.hpp"

namespace ov::lib {
namespace {

// A mount point as /proc/self/mountinfo writes it, its octal escapes ("\040" for a space) read.
std::string unescaped_mount_point(std::string_view text) {
  std::string point;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size()) {
      const auto digit = [&](std::size_t at) { return text[at] >= '0' && text[at] <= '7'; };
      if (digit(i + 1) && digit(i + 2) && digit(i + 3)) {
        point += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                   (text[i + 3] - '0'));
        i += 3;
        continue;
      }
    }
    point += text[i];
  }
  return point;
}

// Where the mount that holds the open folder is mounted, as the system's table of this process's
// mounts names it; none where it cannot be told.
std::optional<std::string> mount_point_of(int fd) {
  struct statx st {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &st) != 0 || (st.stx_mask & STATX_MNT_ID) == 0) {
    return std::nullopt;
  }
  std::ifstream table("/proc/self/mountinfo");
  for (std::string line; std::getline(table, line);) {
    // "{mount id} {parent id} {major:minor} {root} {mount point} …"
    std::istringstream fields(line);
    std::uint64_t id = 0;
    std::string parent, device, root, point;
    if (fields >> id >> parent >> device >> root >> point && id == st.stx_mnt_id) {
      return unescaped_mount_point(point);
    }
  }
  return std::nullopt;
}

// Why no folder can be made in the open folder `parent`, shown as `shown`, after mkdir failed with
// `errno_value`: its mark, or the read-only mount it lies on, each with how to clear it; the
// system's error where it is neither (a "Permission denied" stays one, for the callers that name
// whose entry stands in the way: in_the_way.hpp).
Error refusal_of(int parent, const std::filesystem::path& shown, int errno_value) {
  if (errno_value != EPERM && errno_value != EROFS) return os_error(errno_value);
  const std::string folder = shell_word(shown.native());
  UniqueFd readable(::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (inode_mark(readable.get()) == InodeMark::immutable) {
    return Error::facility(
        fmt::format("{0} is immutable (chattr +i), so no folder can be made in it until the mark "
                    "is cleared (chattr -i {0})",
                    folder));
  }
  struct statvfs fs {};
  if (::fstatvfs(parent, &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0) {
    const auto point = mount_point_of(parent);
    return Error::facility(fmt::format(
        "{} lies on a file system mounted read-only, so no folder can be made in it until it is "
        "mounted for writing ({})",
        folder,
        point ? fmt::format("mount -o remount,rw {}", shell_word(*point))
              : std::string("mount -o remount,rw on its mount point")));
  }
  return os_error(errno_value);
}

// Fails where the open folder `parent`, shown as `shown`, is append-only: a folder made in it
// could never be removed again.
Result<void> refuse_append_only(int parent, const std::filesystem::path& shown) {
  UniqueFd readable(::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (inode_mark(readable.get()) != InodeMark::append_only) return {};
  const std::string folder = shell_word(shown.native());
  return fail(Error::facility(
      fmt::format("{0} is append-only (chattr +a), so a folder made in it could not be removed "
                  "again should the file go unwritten; none is made until the mark is cleared "
                  "(chattr -a {0})",
                  folder)));
}

}  // namespace

Result<MadeFolder> make_folder_at(int parent, const std::filesystem::path& parent_path,
                                  std::string_view name, const FolderMaking& how) {
  const std::string entry(name);
  // From before the mkdir until the folder is known for removal: a signal meanwhile waits, and
  // then finds it known.
  std::optional<EndingSignalsHeld> held;
  if (how.made != nullptr) {
    TRY(refuse_append_only(parent, parent_path));
    held.emplace();
  }
  const bool exact = !how.umask_applies;
  // An exact mode is given once the owner is settled; until then the owner's bits alone.
  if (::mkdirat(parent, entry.c_str(), exact ? 0700 : how.mode) != 0) {
    const int e = errno;
    if (e == EEXIST) return MadeFolder();
    return fail(refusal_of(parent, parent_path, e));
  }
  // The folder just made, never what a link put in its place meanwhile leads to.
  MadeFolder made(::openat(parent, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (made.get() < 0) return fail(os_error(errno));
  if (how.made != nullptr) {
    struct stat st {};
    if (::fstat(made.get(), &st) == 0) how.made->add(parent, entry, st);
  }
  if (how.owner) {
    give_entry(made.get(), *how.owner);
  } else if (struct stat folder{}; ::fstat(parent, &folder) == 0) {
    give_to_sudo_user(made.get(), folder);
  }
  if (exact && ::fchmod(made.get(), static_cast<mode_t>(how.mode & 07777)) != 0) {
    return fail(os_error(errno));
  }
  if (how.finish) TRY(how.finish(made.get(), parent_path / entry));
  return made;
}

Result<void> make_folders(const std::filesystem::path& dir, const FolderMaking& how) {
  std::error_code ec;
  if (dir.empty() || std::filesystem::is_directory(dir, ec)) return {};
  const std::filesystem::path parent = dir.parent_path();
  TRY(make_folders(parent, how));
  const std::string name = dir.filename();
  // "a/b/" and "a/b/." name the folder "a/b", made above.
  if (name.empty() || name == ".") return {};
  const std::filesystem::path shown = parent.empty() ? std::filesystem::path(".") : parent;
  UniqueFd at(::open(shown.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (at.get() < 0) return fail(os_error(errno));
  TRY_ASSIGN(const MadeFolder made, make_folder_at(at.get(), shown, name, how));
  if (made.get() >= 0) return {};
  // Made by someone else meanwhile, or something else is in the folder's place.
  if (std::filesystem::is_directory(dir, ec)) return {};
  return fail(os_error(ENOTDIR));
}

Result<void> create_directories(const std::filesystem::path& dir) { return make_folders(dir); }

Result<void> create_private_directories(const std::filesystem::path& dir) {
  return make_folders(dir, FolderMaking{.mode = 0700, .umask_applies = false});
}

Result<void> create_private_dir(const std::filesystem::path& given) {
  // "a/b/" is the folder "a/b".
  const std::filesystem::path path = given.has_filename() ? given : given.parent_path();
  const std::filesystem::path parent = path.parent_path();
  TRY(make_folders(parent));
  const std::filesystem::path shown = parent.empty() ? std::filesystem::path(".") : parent;
  UniqueFd at(::open(shown.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (at.get() < 0) return fail(os_error(errno));
  // The folder itself stays the process's, whoever's folder it is made in: it is given to the
  // process's own user, which changes nothing.
  TRY_ASSIGN(const MadeFolder made,
             make_folder_at(at.get(), shown, path.filename().native(),
                            FolderMaking{.mode = 0700,
                                         .umask_applies = false,
                                         .owner = EntryOwner{::geteuid(), ::getegid()}}));
  if (made.get() >= 0) return {};
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(os_error(errno));
  if (S_ISLNK(st.st_mode)) {
    return fail(Error::facility("is a symbolic link, not a directory"));
  }
  if (!S_ISDIR(st.st_mode)) return fail(os_error(ENOTDIR));
  if (st.st_uid != ::geteuid()) {
    return fail(Error::facility("owned by uid " + std::to_string(st.st_uid) + ", not by you")
                    .with_payload(std::make_shared<OtherUsersFolder>(st.st_uid)));
  }
  if ((st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0) {
    return fail(os_error(errno));
  }
  return {};
}

}  // namespace ov::lib
