#pragma once
// The working copy on disk: ".orvelle/base.json" (the base record), ".orvelle/base" (the base
// snapshot) and the user's spec files around them; finding it, reading its trees, the lock that
// lets one command at a time write to it, and the writes that keep the snapshot and the record
// whole when a command is interrupted.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ov/commands/changeset_ref.hpp"
#include "ov/core/error.hpp"
#include "ov/core/file_lock.hpp"

namespace ov::workcopy {

// A set of spec files: relative path text ("/"-separated, byte order) to the file's bytes.
using SpecTree = std::map<std::string, std::string>;

// The local changes: path to the working bytes, or nothing for a file deleted from the tree.
using Overlay = std::map<std::string, std::optional<std::string>>;

// The commands that move a working copy to a new base; each finishes a move of its own that was
// stopped before all its working files were changed (journaled_move.hpp).
enum class Mover { pull, rebase };

// A located working copy.
struct WorkCopy {
  std::filesystem::path root;  // the directory holding ".orvelle", as reached (not canonical)
  BaseInfo base;
};

// The working copy of `start` or of its nearest ancestor (taken lexically) that holds the file
// ".orvelle/base.json", or a snapshot still carrying its record; nothing when there is none. A
// record that does not parse fails with "reading {path}"; one that names a change set without an
// id names none. A symbolic link met as ".orvelle", ".orvelle/base.json" or ".orvelle/base" on
// the way up fails with the message of read_snapshot_tree: the working copy is never found
// through one.
// This is the search of commands that only read: an interrupted write is settled first only when
// no other command holds the working copy's lock; otherwise it is read as it stands, the record
// inside a swapped-in snapshot being the current one.
Result<std::optional<WorkCopy>> find_working_copy(const std::filesystem::path& start);

// find_working_copy, where finding none fails with "not in a working copy (run `orvellectl
// spec pull` first)".
Result<WorkCopy> require_working_copy(const std::filesystem::path& cwd);

// A working copy held by a command that writes into it or its ".orvelle": no other such command
// runs on it while the lock lives.
struct LockedCopy {
  WorkCopy wc;
  lib::FileLock lock;
};

// Takes the exclusive lock of the working copy at `root` (".orvelle/lock"; the root and
// ".orvelle" are created when missing), then settles what an interrupted command left there
// (settle_base), so that every holder starts from a whole working copy. When another process
// holds it, fails at once with "another orvellectl command is using the working copy at {root}".
// The kernel drops the lock of a process that dies, so a killed command leaves none behind.
Result<lib::FileLock> lock_root(const std::filesystem::path& root);

// The search of commands that write, taken before their first request: the working copy found
// as find_working_copy finds it, locked with lock_root, then read. A working copy whose last
// move did not finish is refused with unfinished_text, unless `finishing` names the command
// that made it (which finishes it).
Result<std::optional<LockedCopy>> find_locked_working_copy(
    const std::filesystem::path& start, std::optional<Mover> finishing = std::nullopt);

// find_locked_working_copy, where finding none fails as require_working_copy does.
Result<LockedCopy> lock_working_copy(const std::filesystem::path& cwd,
                                     std::optional<Mover> finishing = std::nullopt);

// The command whose move of the working copy is unfinished: it has put its new base in place
// but not yet changed all its working files; only that command, run again, may write then.
std::optional<Mover> unfinished_move(const WorkCopy& wc);

// "the last pull into {root} did not finish; run `orvellectl spec pull {root}` to finish it", or
// "the last rebase of {root} did not finish; run `cd {root} && orvellectl rebase` to finish it",
// the root in the command (finish_command) quoted for the shell when it needs it.
std::string unfinished_text(const std::filesystem::path& root, Mover mover);

// The command that finishes a move of the working copy at `root`: "orvellectl spec pull {root}"
// or "cd {root} && orvellectl rebase", the root a shell_word.
std::string finish_command(const std::filesystem::path& root, Mover mover);

// The one refusal of a working copy whose move did not finish: fails with unfinished_text when
// `unfinished` names a move, unless it is the move `finishing` that the caller finishes.
Result<void> refuse_unfinished(const std::filesystem::path& root, std::optional<Mover> unfinished,
                               std::optional<Mover> finishing = std::nullopt);

// What a reader sees of a working copy: the record, the snapshot and the working tree as they
// stood together, and the move still unfinished then. While a writer moves the base they are
// read again; when that keeps happening, or a file listed is gone before it is read, the read
// fails with "the working copy at {root} changed while it was read; run the command again".
struct CopyView {
  WorkCopy wc;
  SpecTree base;
  SpecTree working;
  std::optional<Mover> unfinished;
};
Result<CopyView> read_view(const std::filesystem::path& root);

// The spec files below `dir` (empty when it is no directory): names beginning with "." and
// names that are not UTF-8 skipped, only ".toml" files whose relative path passes the spec path
// rule. Links are never followed: a link named as a spec file, or to a directory, or whose
// target cannot be told fails with "{path} is a symbolic link; the working copy does not follow
// links: put what it links to in its place, or move it out of the way, and run the command
// again" (skipping it would make the files behind it look deleted); other links are skipped.
// A file or directory listed but gone before it is read fails with "{dir} changed while it was
// read; run the command again".
Result<SpecTree> read_tree(const std::filesystem::path& dir);
// read_tree of a snapshot, one of the working copy's own folders: a link in it fails with "{path}
// is a symbolic link; the working copy does not follow links: put what it links to in its place
// and run the command again", since moving it away would take a file out of the base.
Result<SpecTree> read_snapshot_tree(const std::filesystem::path& dir);
// The refusals of read_tree below `dir` (a link, another kind of file named as a spec file, a
// folder that cannot be listed), reading no file.
Result<void> check_tree_entries(const std::filesystem::path& dir);

Result<SpecTree> read_base_tree(const WorkCopy& wc);     // ".orvelle/base"
Result<SpecTree> read_working_tree(const WorkCopy& wc);  // the root

// Writes the bytes at `rel` below `root`, creating directories; never through a link below the
// root; with `sync`, the content is on disk before the file takes its name. Fails with "writing
// {path}: {cause}", the cause naming the directory on the way that could not be made or opened,
// if it was one.
Result<void> write_file(const std::filesystem::path& root, std::string_view rel,
                        std::string_view bytes, bool sync = false);

// Fails with the message of read_tree when `rel` below `root`, or a directory on the way to
// it, is a symbolic link; missing parts are no error.
Result<void> refuse_linked_path(const std::filesystem::path& root, std::string_view rel);

// Unlinks `rel` below `root` (missing, or a file standing where one of its folders would be, is
// no error; a link there, or any other failure, fails naming the path) and removes the
// directories it leaves empty, up to but never the root. Where its folder is gone already (a
// removal stopped after it pruned that), the empty directories above it on its path go too.
Result<void> remove_file(const std::filesystem::path& root, std::string_view rel);

// write_file of present content below the root, remove_file of absent content.
Result<void> apply_file_change(const WorkCopy& wc, std::string_view rel,
                               const std::optional<std::string>& content);

// Completes or undoes an interrupted swap below `root`, moves out the record a swapped-in
// snapshot still holds (only a regular file counts as one), and removes the old tree and the
// leftovers of interrupted writes.
Result<void> settle_base(const std::filesystem::path& root);

// The text of "base.json": "revision", then "change_set" when there is one; pretty, "\n" at end.
std::string base_info_text(const BaseInfo& base);

// Replaces ".orvelle/base.json" whole with base_info_text of the record, through a synced
// temporary file; a new file each time, 0666 less the umask.
Result<void> write_base_info(const WorkCopy& wc);

}  // namespace ov::workcopy
