#pragma once
// What of another user's keeps the process from a file or folder of its own: after a failure that
// the system calls "Permission denied", the folder or file on the way that the process may not
// use as it must, named with its owner, so that the message says whose it is and what gives it
// back. The kernel judges every entry (faccessat), as it judged the failing call; an entry of the
// process user's own that they shut themselves is nobody else's, and is not named.
//
// What is named is the HIGHEST entry of that owner's on the way below a folder of the process
// user's: above the first that stops the process, the folders of the same owner are climbed up to
// one of the user's. An entry of root's there is what a run as root (through sudo with the user's
// home) left in their tree, and `give_back_command` makes all of it theirs again. Where no folder
// of the user's is above, the entry that stops the process is named; it, and anything of another
// user's but root, stays its owner's, and the caller offers a way round it instead.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace ov::lib {

// One way the process uses a path: what the entry there must allow it (access(2) bits: R_OK,
// W_OK, X_OK), and that every folder on the way must let it through (X_OK). Where the entry is
// not there yet and W_OK is asked, the nearest folder on the way that is there must take new
// entries (W_OK), since the entry and its missing folders will be made in it.
struct PathUse {
  std::filesystem::path path;
  int access;
};

// Another user's entry on the way (as the opening comment says which).
struct InTheWay {
  std::filesystem::path path;  // absolute
  uid_t owner;
  // It lies in a folder of the process's user: root's left there is theirs to take back.
  bool in_own_folder;
};

// Whether the kernel refuses the process's effective user `mode` (access(2) bits) on the entry
// `name` of the folder open as `dir` (AT_FDCWD: a path), for want of a right (EACCES, EPERM), as
// it would refuse an open or a mkdir there; a missing entry or any other failure is no refusal.
bool kernel_refuses(int dir, const char* name, int mode);

// The entry of another user's that stops one of `uses`, the highest where several do; none where
// nothing of another user's stands in the way (the failure had another cause).
std::optional<InTheWay> find_in_the_way(std::span<const PathUse> uses);

// "{path} is owned by uid {owner}, not by you", the path as a word of a shell.
std::string owned_by_text(const InTheWay& found);

// The command that makes the entry and all below it the process user's again, with their group:
// "sudo chown -R {user}: {path}" (the user's name, or "{uid}:{gid}" where it has none).
std::string give_back_command(const InTheWay& found);

}  // namespace ov::lib
