#pragma once
// The user that sudo runs a root process for. Root run through sudo with that user's home
// (`sudo -E`, or sudoers that keep HOME) works among the user's own files: a file of theirs it
// reads is theirs to trust, as git trusts that user's repository under sudo, and a folder or file
// it makes in a folder of theirs becomes theirs, so that one such run leaves nothing in the home
// that the user cannot use. SUDO_UID counts for root alone: any other process could be given it.

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace ov::lib {

// The user SUDO_UID names where the process runs as root: decimal digits alone, within the range
// of user ids, not the "no one" id (uid_t)-1. Absent for every other process, and where the
// variable is unset or malformed: a malformed text names no one.
std::optional<uid_t> sudo_user();

// Whether `uid` is the user sudo runs this root process for.
bool is_sudo_user(uid_t uid);

// Whether `uid` is the process's user, root, or the user sudo runs this root process for: someone
// whose file, folder, link or pipe the process's command takes as its own, since no one else's
// hand is in it.
bool is_own_or_root(uid_t uid);

// The way out that every refusal of another user's file names to root: a place of root's own,
// which takes no file from its owner, set through the environment variable `chosen_by` that chose
// the refused one (HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME or ORVELLECTL_CONFIG), since another
// would leave the refused path as it is: "run with root's own home (`sudo -H …`, or `HOME=/root
// …`)", "run with root's own XDG_CACHE_HOME (`XDG_CACHE_HOME=/root/.cache …`), which chose this
// one".
std::string root_home_advice(std::string_view chosen_by);

// Gives the entry open as `fd`, a folder or a regular file of a single name that is still the
// process's own, the owner and group of `folder`, the folder it lies in, where that folder belongs
// to the sudo user; nothing changes anywhere else. Where the owner cannot be given (a file system
// without owners) the entry stays as it is: it was already whole and usable by the process.
void give_to_sudo_user(int fd, const struct stat& folder);

}  // namespace ov::lib
