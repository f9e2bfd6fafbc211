#pragma once
// Who a file or folder the program makes belongs to. Made where it stands for someone else's (in
// place of a file of theirs, in a working copy of theirs, in a folder of the user that sudo runs
// root for), it is given their owner and group, so that what the program leaves there is as
// usable to them as what it replaced or what lies around it, whatever identity ran the command.
// Only an entry the process has just made is ever given: the giving takes nothing of anyone's. That
// it made the entry the caller knows from the making itself (an exclusive create, a mkdir that
// succeeded, a temporary of its own): a file of the process's user found at a name may be one that
// someone else moved there, and stays as it is.

#include <sys/stat.h>
#include <sys/types.h>

#include "ov/core/error.hpp"
#include "ov/core/unique_fd.hpp"

namespace ov::lib {

struct EntryOwner {
  uid_t uid;
  gid_t gid;
  bool operator==(const EntryOwner&) const = default;
};

inline EntryOwner owner_of(const struct stat& st) { return {st.st_uid, st.st_gid}; }

// Gives the entry open as `fd`, a folder or a regular file of a single name that is still the
// process's own, the owner and group `owner` where the process may: both, else the group alone
// (as `sed -i` does); nothing else changes. Where neither may be given (a file system without
// owners, a group the process is no member of) the entry stays as it is: it is whole and usable
// by the process.
void give_entry(int fd, EntryOwner owner);

// A file `open_or_make_at` opened, and whether that call made it.
struct OpenedEntry {
  UniqueFd fd;
  bool made = false;
};

// Opens the file `name` of the open folder `dir` (AT_FDCWD: `name` is a path) with `flags`,
// making it with `mode` where there is none. Made exclusively (O_CREAT | O_EXCL), so that a file
// already there, whoever's and however it came there, is told from one this call made: only that
// one may be given away. A file removed between the open and the making is made by the next round.
// Errors are the system's (`os_error`).
Result<OpenedEntry> open_or_make_at(int dir, const char* name, int flags, mode_t mode);

}  // namespace ov::lib
