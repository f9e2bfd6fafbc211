#include "ov/core/entry_owner.hpp"

#include <unistd.h>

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

}  // namespace ov::lib
