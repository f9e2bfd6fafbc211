#pragma once
// The one writer of files that hold secrets or must never be seen half written, and the one
// placer of files that are only created or replaced: every file the program replaces passes
// `PendingFile`. Every temporary file they make is removed should a signal end the process while
// it exists, and is told from a killed writer's by its lock (temporary_files.hpp).

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "ov/core/entry_owner.hpp"
#include "ov/core/error.hpp"
#include "ov/core/folders.hpp"
#include "ov/core/temporary_files.hpp"

namespace ov::lib {

// Every writer below puts its file in place through a `TemporaryFile` beside it (one name scheme,
// locked while it lives: temporary_files.hpp), created exclusively and given its mode before any
// content is written, and renamed to the name; a path the user typed is first followed to where
// it leads, and one that leads to a pipe or a device, or names one of the descriptors the process
// was started with through a link of its own table of descriptors (/dev/stdout, /dev/fd/3), is
// written into as it is (`PendingFile::begin_typed`); a name of a file is that file, replaced
// whatever descriptor is open on it. A regular file it replaces keeps its owner and group where
// the process may give them (its owner and group, else its group alone, as `sed -i` does), and
// where nobody else could have put the old file there: its folder belongs to the process's user,
// root or the old file's owner, and neither its group nor others may write into it. For a typed
// path the same holds for the whole way it took: for every folder in which a name of the path,
// or of a link's text, was looked up (each folder on the way, the folder of each link), save that
// a sticky folder of one of those owners other than the file's own counts too where what was found
// in it is the process user's or root's, which no one else may rename; and every link followed
// belongs to the process's user or root. Elsewhere (a shared folder such as /tmp, where anyone may
// have put the old file or a link to it, or a team's folder where a member may have put a folder of
// their own in the place of one on the way) the new file is the process's own, so a secret is never
// handed to whoever was first at its name or on its way. A pipe, a socket or a device at the end of
// a typed path is written into only where it is the process user's or root's and the whole way to
// it is closed as above; any other is refused before it is opened, since whoever laid it would be
// the one reading (a descriptor the path names is the caller's own, and is written through as it
// is). Throughout, the user that sudo runs root for counts as the process's user
// (`is_own_or_root`, sudo_user.hpp): root's command is theirs, so their folders, links, pipes and
// terminal on the way are no stranger's hand; yet a file root replaces keeps its owner and group
// by this rule alone, with SUDO_UID as without it, and only a file that keeps none (a new one, or
// one whose old owner may not be kept) is that user's where `Placing::sudo_user_owns` says so.
// The mode is the writer's, as told. A folder marked immutable or append-only (chattr +i, +a), or
// such a file at the name to be replaced, is refused by its mark before any temporary is made in
// it: an append-only folder would keep a temporary that could be neither renamed nor removed.
// Failures are the system's error of the failing step, or a text of our own saying why a typed path
// or a marked file is refused, without added context: the caller names the path. The target is
// untouched by every failure, and no temporary file stays.

// Replaces the file at `path` with `content` as a whole: creates the missing parent
// directories owner-only (0700), and writes the file with `mode` whatever the umask. Concurrent
// writes of one path each succeed, and the last rename decides the content. What earlier
// versions' writer of such files left beside it ("{name}.tmp" and its later forms) is removed
// first (`EarlierWriter::private_file`).
Result<void> write_private_file(const std::filesystem::path& path, std::string_view content,
                                unsigned mode);

// As write_private_file for a path the user typed (an enrolment's --out): written where it leads
// (`PendingFile::begin_typed`, its missing folders made owner-only), a file placed there with
// `mode`; a pipe, a device or a descriptor of the process's that the path names gets the bytes and
// keeps its mode.
Result<void> write_typed_private_file(const std::filesystem::path& path, std::string_view content,
                                      unsigned mode);

// What placing a file does when its name is already taken.
enum class WhenTaken {
  replace,  // the new file is renamed over whatever is there; a symbolic link is replaced
  keep,     // what is there stays, and nothing is written
};

// What becomes of the missing folders of a path the user typed (`PendingFile::begin_typed`).
enum class MissingFolders : unsigned char {
  refused,       // none is made: the file's folder must exist
  made_private,  // made with their missing parents, owner-only (`create_private_directories`)
  made,          // made with their missing parents as `mkdir -p` makes them (the umask's mode)
};

// How a file is put in place.
struct Placing {
  unsigned mode = 0600;  // the file's permission bits, whatever the umask
  WhenTaken when_taken = WhenTaken::replace;
  bool keep_mode = false;      // a regular file replaced keeps its permission bits instead
  bool umask_applies = false;  // a new file gets `mode` less the umask, as open(2) gives it
  bool sync = true;            // the content reaches the disk before the rename, the name after
  // A regular file replaced keeps its owner and group (where allowed, as told above); false for a
  // file trusted only while it is the process's own, such as a cache entry.
  bool keep_owner = true;
  // The earlier versions' writer of this kind of file, whose temporaries of it are removed first
  // (`remove_earlier_leftovers`).
  EarlierWriter earlier = EarlierWriter::none;
  // A typed path's missing folders (`begin_typed` alone).
  MissingFolders folders = MissingFolders::refused;
  // The file placed in a folder of the user that sudo runs root for is theirs, with the folder's
  // group, where it keeps no owner of its own (sudo_user.hpp): a new file of that user's that root
  // writes. A file replaced whose owner and group are kept (as told above) keeps them.
  bool sudo_user_owns = false;
  // The owner of the tree the file is placed in (a working copy's): a file that keeps no owner of
  // its own (a new one, or one whose old owner it may not keep, as told above) is given it, where
  // the process may (`give_entry`, entry_owner.hpp).
  std::optional<EntryOwner> owner{};
  // The group the file is given over the one it keeps or is made with (a service's, whose users
  // read it), on the temporary before it is placed, where the process may; where it may not, the
  // file keeps the group it has and `PendingFile::group_refused` tells why.
  std::optional<gid_t> group{};
  // Room for the file is taken when it begins (the temporary grown to it, `fallocate`): as much
  // as the file it replaces holds, and at least a block of its file system. A file system that
  // cannot hold both the old file and the new one fails then, before the content is fetched,
  // saying the room it needs; one that takes no such reservation goes on as without it. The
  // length reserved beyond the content is given back when the file is filled.
  bool reserve = false;
};

// As write_private_file, the file placed as `placing` says.
Result<void> write_private_file(const std::filesystem::path& path, std::string_view content,
                                const Placing& placing);

// A file on its way to the name `name` of an open directory, touching no other entry of it but
// the temporaries of writers no longer running. Its temporary file is made when it begins, so a
// folder that cannot take the file (read-only, another user's, out of inodes or space, or, with
// `Placing::reserve`, without room for it beside the file it replaces) fails before its content
// is fetched; so does an immutable or append-only folder, or such a file at
// the name it would replace (told by the mark and how to clear it). Until `place`, or should it
// go unplaced, the temporary is removed when it goes.
class PendingFile {
 public:
  // Begins the file `name` of the open directory `dir_fd` (AT_FDCWD: the current directory),
  // which must stay open until the file is placed.
  static Result<PendingFile> begin_at(int dir_fd, std::string_view name, const Placing& placing);
  // As begin_at in the directory that holds `path`, which must exist; a link on the way to it is
  // followed, since the path is the caller's. A link at the name itself is not: it is replaced (a
  // name the program or the platform chose never leads the write elsewhere).
  static Result<PendingFile> begin(const std::filesystem::path& path, const Placing& placing);
  // A file at a path the user typed, written where it leads, as every command-line tool writes one.
  // A path whose last name only a folder can have ("out/", "out/.") fails (EISDIR) before anything
  // is made; then its missing folders are made as `placing.folders` says (folders.hpp: each given
  // as what root through sudo makes in a folder of its user is), and removed again, while empty,
  // should the file go unplaced, also when a signal ends the process first (`MadeFolders`). Its
  // names are followed one by one as the kernel follows them (each link's target taken from the
  // folder of the link, a link of the process table resolved by the kernel). Where the way ends at
  // a link of the process's own table of descriptors (/proc/self/fd/N, also as /dev/stdout,
  // /dev/fd/N, /proc/PID/fd/N or a link to one of them) whose descriptor is one the process was
  // started with, open for writing (`inherited_descriptors.hpp`), `place` writes the bytes through
  // that descriptor as the caller set it up (appended where it appends, at its place where it was
  // truncated, waiting for room where it was left non-blocking), so that what the command printed
  // there before and prints after stay with them, in order; the command's writers of standard
  // output must then hold nothing unwritten. A name of the file itself is never a descriptor, even
  // where one is open on that file. Where the path leads to a regular file, or to no file yet (a
  // dangling link's target made), the file is placed where the links end as `begin` places it (its
  // temporary beside that file, renamed over whatever is at that name by then: another program's
  // save meanwhile is replaced, the last save winning as between any two) and the links stay; the
  // owner is kept only as the opening comment says, for the whole way; earlier versions' leftovers
  // are removed only where the typed name is no link, since those writers wrote at the typed name.
  // Where the path leads to something else that takes bytes (a pipe, a terminal or another device),
  // it is refused where another user could be the one reading (it is not the process user's or
  // root's, or the way to it is not closed, as the opening comment says); otherwise it is opened
  // for writing as it is, without creating or truncating anything (a named pipe waits here for its
  // reader, as a shell's redirection does), and `place` writes the bytes into it. Through a
  // descriptor, a pipe or a device there is no temporary and no rename, and its mode and owner stay
  // untouched. A directory there fails (EISDIR), as does a regular file that no path names any more
  // (one open as /proc/PID/fd/N after its removal). A new file in a folder of the user that sudo
  // runs root for is theirs, as `Placing::sudo_user_owns` says; a file it replaces keeps its owner
  // and group as the opening comment says.
  static Result<PendingFile> begin_typed(const std::filesystem::path& path, const Placing& placing);

  PendingFile(PendingFile&&) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  ~PendingFile();

  // Writes `content` as the whole file and puts it at the name. With WhenTaken::keep it is put
  // there only while the name is free, even against a writer racing for it: false then tells
  // that nothing was written. Into a pipe or a device, the bytes are written and true told.
  // Placing twice is a failure. `fill` and then `put` do the same in two steps, so that a caller
  // placing several files writes every one before it puts any in place.
  Result<bool> place(std::string_view content);
  // Writes `content` as the whole temporary and makes it durable; nothing is at the name yet. A
  // failure removes the temporary. Into a pipe or a device, the bytes are written here.
  Result<void> fill(std::string_view content);
  // Puts the filled temporary at the name: a rename alone (`place` says what it tells).
  Result<bool> put();
  // Why the file could not be given `Placing::group` when it began (the system's error), or none.
  const std::optional<Error>& group_refused() const;
  // Until it is put, whether the file goes into a pipe, a device or a descriptor as it is
  // (`begin_typed`): `fill` then delivers its bytes, and `put` has nothing left to put in place.
  bool streams() const;

 private:
  struct State;
  struct Way;
  explicit PendingFile(std::unique_ptr<State> state);
  // Where a typed path leads, and the folders and links on the way there.
  static Result<Way> follow(const std::filesystem::path& path);
  // begin_at, where the old file keeps its owner only if the way to it was closed as well.
  static Result<PendingFile> begin_in(int dir_fd, std::string_view name, const Placing& placing,
                                      const Way& way);
  std::unique_ptr<State> state_;
};

// Writes `content` as the whole file `name` of the open directory `dir_fd` (AT_FDCWD: the
// current directory) with the permission bits `mode`: `PendingFile` begun and placed at once.
Result<bool> place_file_at(int dir_fd, std::string_view name, std::string_view content,
                           unsigned mode, WhenTaken when_taken);
Result<bool> place_file_at(int dir_fd, std::string_view name, std::string_view content,
                           const Placing& placing);

// As place_file_at in the directory that holds `path`, which must exist; a link on the way to
// it is followed, since the path is the caller's.
Result<bool> place_file(const std::filesystem::path& path, std::string_view content, unsigned mode,
                        WhenTaken when_taken);
Result<bool> place_file(const std::filesystem::path& path, std::string_view content,
                        const Placing& placing);

// As place_file for a path the user typed: `PendingFile::begin_typed` begun and placed at once.
Result<bool> place_typed_file(const std::filesystem::path& path, std::string_view content,
                              const Placing& placing);

// The file write_typed_private_file writes, begun and not yet placed: what of the path can be
// judged before its content is known fails here, before the caller fetches it, room for it
// included (`Placing::reserve`); `place` writes it.
Result<PendingFile> begin_typed_private_file(const std::filesystem::path& path, unsigned mode);

}  // namespace ov::lib
