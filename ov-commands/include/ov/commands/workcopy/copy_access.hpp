#pragma once
// Whether the running user may change what a command must change in a working copy. Everything
// the program makes there takes the copy's owner (dir_fd.hpp), but a run as root by an earlier
// version left folders, snapshots and lock files of root's in copies of users, which their own
// commands cannot change: a write there would stop part-way on "Permission denied", on a path
// the user never made. Such an entry stops the command before it changes anything, naming it,
// its owner and the command that gives the working copy back to its owner. Root may change
// everything, and is never stopped here; nor is an entry of the user's own that they made
// read-only, which is theirs to mend (the system's error names it).

#include <filesystem>
#include <string_view>

#include "ov/core/error.hpp"

namespace ov::workcopy {

// Fails when the process may not add or remove entries in the folder of `rel` below `root` (the
// nearest folder of its way that stands: where a missing one would be made), or the root itself:
// "{folder} belongs to uid {n}, and you (uid {m}) cannot change what it holds; run `sudo chown
// -R {owner}:{group} {root}` to give the working copy at {root} back to its owner (uid {owner}),
// then run the command again". Where the folder belongs to the copy's owner too, there is no one
// to give it back to: "… as does the working copy at {root}; run the command as uid {n}".
Result<void> check_may_write(const std::filesystem::path& root, std::string_view rel);

// The same for the working copy's own ".orvelle": itself and every folder below it (the base
// snapshot, and a new or old one a stopped command left), which a move or the settling of one
// may replace or remove, and its lock file, which every writing command takes ("… cannot take
// it; …").
Result<void> check_may_change_own(const std::filesystem::path& root);

}  // namespace ov::workcopy
