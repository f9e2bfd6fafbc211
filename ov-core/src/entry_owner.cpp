#include "ov/core/entry_owner.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "ov/core/os_error.hpp"

namespace ov::lib {

void give_entry(int fd, EntryOwner owner) {
  struct stat entry {};
  if (::fstat(fd, &entry) != 0 || entry.st_uid != ::geteuid()) return;
  if (owner_of(entry) == owner) return;
  // A second name of a file (a hard link someone laid here) could lead to a file of the process's
  // elsewhere: only a file this name alone reaches is given.
  if (!S_ISDIR(entry.st_mode) && !(S_ISREG(entry.st_mode) && entry.st_nlink == 1)) return;
  if (::fchown(fd, owner.uid, owner.gid) != 0)
    (void)::fchown(fd, static_cast<uid_t>(-1), owner.gid);
}

Result<OpenedEntry> open_or_make_at(int dir, const char* name, int flags, mode_t mode) {
  for (;;) {
    if (UniqueFd found(::openat(dir, name, flags)); found.get() >= 0) {
      return OpenedEntry{std::move(found), false};
    }
    if (errno != ENOENT) return fail(os_error(errno));
    if (UniqueFd made(::openat(dir, name, flags | O_CREAT | O_EXCL, mode)); made.get() >= 0) {
      return OpenedEntry{std::move(made), true};
    }
    if (errno != EEXIST) return fail(os_error(errno));
  }
}

}  // namespace ov::lib
