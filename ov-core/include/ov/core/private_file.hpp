#pragma once
// The one writer of files that hold secrets or must never be seen half written, and the one
// placer of files that are only created or replaced. Every temporary file they make is removed
// should a signal end the process while it exists (temporary_files.hpp).

#include <filesystem>
#include <string_view>

#include "ov/core/error.hpp"

namespace ov::lib {

// Replaces the file at `path` with `content` as a whole: creates the missing parent
// directories owner-only (0700), writes into a temporary file of this write alone beside it
// ("{path}.tmp.{pid}.{random}", created exclusively, given `mode` before any content is
// written), flushes it to disk and renames it over the target. Concurrent writes of one path
// each succeed, and the last rename decides the content. Temporary files that killed writes of
// this path left (of processes no longer running) are removed first. Fails with the system's error
// of the failing step, without added context; the target is untouched by every failure, and no
// temporary file is left behind.
Result<void> write_private_file(const std::filesystem::path& path, std::string_view content,
                                unsigned mode);

// Replaces an existing configuration file the same way (a temporary file of its own beside it,
// renamed over it), keeping its permission bits and, where the system allows, its owner; a new file
// gets `new_mode`. A symbolic link at `path` is refused, so nothing is written through it. The
// parent directory must exist.
Result<void> rewrite_file(const std::filesystem::path& path, std::string_view content,
                          unsigned new_mode);

// What placing a file does when its name is already taken.
enum class WhenTaken {
  replace,  // the new file is renamed over whatever is there; a symbolic link is replaced
  keep,     // what is there stays, and nothing is written
};

// Writes `content` as the whole file `name` of the open directory `dir_fd` (AT_FDCWD: the
// current directory), touching no other entry of it but the temporaries that placing writers no
// longer running left there: into a temporary file of this write alone
// (".orvelle-{pid}-{random}.tmp", created exclusively, given `mode` before any content), flushed
// to disk, then put at the name. With WhenTaken::keep it is put there only while the name is
// free, even against a writer racing for it: false then tells that nothing was written. The
// temporary file never stays. Fails with the system's error of the failing step.
Result<bool> place_file_at(int dir_fd, std::string_view name, std::string_view content,
                           unsigned mode, WhenTaken when_taken);

// As place_file_at in the directory that holds `path`, which must exist; a link on the way to
// it is followed, since the path is the caller's.
Result<bool> place_file(const std::filesystem::path& path, std::string_view content, unsigned mode,
                        WhenTaken when_taken);

// Creates the missing directories of `dir` and their missing parents, each owner-only (0700
// whatever the umask), since a file of secrets must not sit in a folder that others may list or
// fill; directories already there are left as they are.
Result<void> create_private_directories(const std::filesystem::path& dir);

// Creates the directory with its missing parents, the directory itself with mode 0700; an
// existing one of the user's own is set to 0700. A symbolic link, another user's directory or
// anything else in its place is refused. Errors carry the system's text alone, or a plain text
// for the refusals of our own ("is a symbolic link, not a directory"): the caller names the path.
Result<void> create_private_dir(const std::filesystem::path& path);

}  // namespace ov::lib
