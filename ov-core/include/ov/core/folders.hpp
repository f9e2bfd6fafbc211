#pragma once
// The one maker of folders. Every folder the program makes (the missing folders of a path the
// user typed and of a file of secrets, those of an installation under --root, of an evidence
// folder, of a working copy) is made by `make_folder_at`, one at a time, and so in one way:
// - with the mode asked, less the umask as mkdir(2) gives it, or exactly;
// - given, once made and before anything is put in it, the owner of the tree it is made for
//   where one is told (a working copy's), else, in a folder of the user that sudo runs root for,
//   that user with the folder's group (sudo_user.hpp); otherwise it stays the process's. Only the
//   folder that the call itself made is ever given (`give_entry`): one already at the name, even
//   one that appeared there meanwhile, stays as it is;
// - refused, naming the folder it was to be made in, what keeps it there and how to clear it, where
//   that folder is marked immutable (chattr +i) or lies on a file system mounted read-only (where
//   the system alone says "Operation not permitted" or "Read-only file system"); and where the
//   folder must be removable again (registered as below), also where that folder is append-only
//   (chattr +a), which would keep it for ever;
// - made known for removal where the caller asks (`MadeFolders`: the folders made for a file that
//   may still go unwritten), with the signals that end the process held from before its mkdir
//   until it is known (`EndingSignalsHeld`), so that no signal leaves it behind unknown.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "ov/core/entry_owner.hpp"
#include "ov/core/error.hpp"
#include "ov/core/temporary_files.hpp"
#include "ov/core/unique_fd.hpp"

namespace ov::lib {

// How a folder is made.
struct FolderMaking {
  unsigned mode = 0777;       // its permission bits
  bool umask_applies = true;  // less the umask, as mkdir(2) gives them; false: exactly `mode`
  // The owner of the tree it is made in (a working copy's), which it takes; none: the owner that
  // the opening comment says.
  std::optional<EntryOwner> owner{};
  // Where each folder made is made known for removal; none: the folders stay.
  MadeFolders* made = nullptr;
  // The caller's last step on each folder made (open as `fd`, at `path`), after its owner and mode
  // and before anything is put in it: a service's group and mode, say. Its failure is the making's.
  std::function<Result<void>(int fd, const std::filesystem::path& path)> finish{};
};

// A folder that `make_folder_at` made, open for reading; closed when it goes. Empty (`get() < 0`)
// where something already stood at the name.
using MadeFolder = UniqueFd;

// Makes the folder `name` of the open folder `parent` (shown as `parent_path` in a refusal) as
// `how` says, and opens it, never through a link put in its place meanwhile. Where anything is
// already at the name nothing is made or changed, and the result is empty: the caller judges what
// is there. Errors are the system's error of the failing step, or the refusal of a marked or
// read-only folder naming `parent_path`.
Result<MadeFolder> make_folder_at(int parent, const std::filesystem::path& parent_path,
                                  std::string_view name, const FolderMaking& how);

// Makes the missing folders of `dir` and its missing parents, the outermost first, each as
// `make_folder_at` makes it; links on the way are followed (the path is the caller's). A folder
// someone else made meanwhile is taken as it is; anything else at a folder's name fails
// (ENOTDIR).
Result<void> make_folders(const std::filesystem::path& dir, const FolderMaking& how = {});

// Creates the missing directories of `dir` and their missing parents as `mkdir -p` makes them (the
// umask's mode): `make_folders` with its defaults. Directories already there are left as they are.
Result<void> create_directories(const std::filesystem::path& dir);

// Creates the missing directories of `dir` and their missing parents, each owner-only (0700
// whatever the umask), since a file of secrets must not sit in a folder that others may list or
// fill; directories already there are left as they are.
Result<void> create_private_directories(const std::filesystem::path& dir);

// The mark of `create_private_dir`'s refusal of a directory of another user: whose it is.
struct OtherUsersFolder final : ErrorPayload {
  explicit OtherUsersFolder(uid_t uid) : owner(uid) {}
  uid_t owner;
};

// Creates the directory with its missing parents, the directory itself with mode 0700, the
// parents as `mkdir -p` makes them (a parent made in a folder of the user sudo runs root for is
// theirs; the directory itself stays the process's). An existing one of the user's own is set to
// 0700. A symbolic link, another user's directory ("owned by uid {N}, not by you", marked
// `OtherUsersFolder`) or anything else in its place is refused. Errors carry the system's text
// alone, or a plain text for the refusals of our own ("is a symbolic link, not a directory"): the
// caller names the path.
Result<void> create_private_dir(const std::filesystem::path& path);

}  // namespace ov::lib
