#pragma once
// A journaled move: a working copy taken to a new base together with the working-file changes
// that go with it (a pull's new revision, a rebase's merged files). Every change is written into
// the new snapshot first, as its journal, with what the move found at each working file; the
// swap puts snapshot, record and journal in place at once; the changes are applied to the
// working tree only then, each noted in the journal as it is done. Until the journal is cleared
// the working copy is marked unfinished: only the command that made the move may write, and
// running it again finishes the move. A file someone edits meanwhile is judged by what the move
// found there and what it wrote, never overwritten: an edit made after the move wrote the file
// is kept, one made before the move reached it gets the move's change merged in, and each is
// named.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ov/commands/workcopy/working_copy.hpp"

namespace ov::workcopy {

// How a run that applies a move left a working file that someone changed since the move began.
enum class Edit {
  merged,        // changed before the move reached it: the move's change merged into it
  conflicted,    // the same, with conflict blocks where both changed the same lines
  restored,      // deleted before the move reached it, which changes it: written back with the
                 // move's content and the deletion in a conflict block
  kept,          // changed after the move wrote it: left as it is
  kept_deleted,  // deleted after the move wrote it: left deleted
  kept_back,     // put back after the move removed it: left as it is
  unknown,       // the journal of an earlier version cannot tell an edit from what the move
                 // found: left as it is
  unmerged,      // changed before the move reached it, but the journal of an earlier version
                 // holds nothing to merge it with: left as it is
  interrupted,   // changed after a run that was writing the move's merge into it stopped,
                 // whether or not that write landed: left as it is
};

// True for the edits that leave the file as the user has it, none of the move's change in it.
bool left_as_is(Edit edit);

struct EditedFile {
  std::string path;
  Edit edit = Edit::kept;
};

// What a move reports. Its starting revision and conflicts are kept in its journal, so that
// finishing it reports the same; what it did to each working file, in the journal's applied list.
struct MoveReport {
  Mover mover = Mover::pull;
  std::int64_t from = 0;               // the revision moved from
  std::vector<std::string> changed;    // the working files holding its change, in path order
  std::vector<std::string> conflicts;  // those holding a conflict block, in path order
  // The working files changed since the move began, in path order, and what was done with each.
  std::vector<EditedFile> edited;
  bool finishing = true;  // false for the run that made the move
};

// Moves the working copy at `next.root` (held under its lock) to the snapshot `tree` with the
// record `next.base`, and applies `changes` (new content, or absent to remove the file) to its
// working tree, with every file of the tree written too when `write_whole_tree`. `working` holds
// the working files the changes were decided from, which the journal keeps as what the move
// found; a change that would leave a file as it holds is none. Every path the move writes must
// take a file (check_file_place): a folder in its place, or anything but a folder on its way,
// is refused before anything changes, as is a failure before the swap; one after it leaves the
// move unfinished. On success the working copy is still marked: end_move clears the mark once
// the result is out.
Result<MoveReport> move_base(const WorkCopy& next, const SpecTree& tree, const Overlay& changes,
                             const MoveReport& report, const SpecTree& working,
                             bool write_whole_tree = false);

// Applies, again from its start, every change of the move to `revision` left unfinished at
// `root`, makes the working files durable on every file system they are on, and returns its
// report; the mark stays until end_move. Each working file is decided in one place: one that
// holds the move's content, or what a run of it wrote there, is left; one that still holds what
// the move found is replaced or removed; one changed before the move reached it is merged with
// the move's change as a rebase merges (merge_file, conflicts marked); one changed after the move
// wrote it is the user's, left as it is. A folder where the move removes a file holds no file
// (a file that became a folder), and a file where a removed file's folder was is no folder (a
// folder that became a file). A journal of an earlier version that does not say what
// the move found writes only a missing file and leaves every other one as it is. Each edited
// file is listed in the report's `edited`; a file the journal or a merge gave a conflict block is
// listed in `conflicts` only where the block still stands once it is decided
// (holds_conflict_block), whichever run wrote it. A file that cannot be read stops it, naming the
// way out. A journal whose paths are no spec paths, whose conflicts are not among its changes or
// whose starting revision does not fit the move to `revision` (a rebase's may lie above it, when
// its journal says it goes to an earlier revision) fails with "reading {path}: the journal of an
// unfinished command is damaged".
Result<MoveReport> apply_move(const std::filesystem::path& root, std::int64_t revision);

// Clears the mark of a move whose changes are all applied, and removes its journal.
Result<void> end_move(const std::filesystem::path& root);

// Fails with a usage error naming what is in the way when the working file `rel` below `root`
// cannot be written by the move of `mover` to `revision`: "{path} is a folder, where the {command}
// to r{revision} writes a spec file; move it out of the way and run the {command} again" (or "is
// a symbolic link", "is not a regular file"), and "{entry} is not a folder, and the {command} to
// r{revision} writes {path} inside it; ..." (or "is a symbolic link"). The spec files in
// `removed` are taken as gone, as the move removes them before it writes: one where a folder
// goes is no obstacle, nor is a folder where the file goes that holds only such files. One that
// holds some of them and other entries (a file of the user's, a link, an empty folder) names
// those: "{path} is a folder, where the {command} to r{revision} writes a spec file; the
// {command} removes the spec files in it, but not {entry}[, ...][ and {n} more]: move that (those)
// out of the way and run the {command} again".
Result<void> check_file_place(const std::filesystem::path& root, std::string_view rel, Mover mover,
                              std::int64_t revision,
                              const std::set<std::string, std::less<>>& removed = {});

// The warning for a working file a run edited, said from the current directory `cwd`; e.g.
// "{path} changed since the last rebase began, so the rebase's change was merged into it;
// `orvellectl diff {path}` shows it against the new base". The diff command works from `cwd`,
// its path quoted for the shell where it needs it.
std::string edited_text(const std::filesystem::path& root, const std::filesystem::path& cwd,
                        const MoveReport& report, const EditedFile& file);

// Brings `target` to a pulled revision, under its lock (lock_root, which settled it first): the
// move to the new base (the snapshot with its record, which names the change set given, if any)
// removes the files of the old snapshot that the tree lacks and writes the tree's files
// (move_base, with `working` the working files the pull was decided on), and its mark is
// cleared. A move left unfinished there is refused with unfinished_text: its own command
// finishes it first. A pull stopped on the way is finished by the next one. The settling after
// the swap is left to the caller. The report tells of the files edited meanwhile.
// With `clear_mark` false the mark stays for the caller's end_move, once its result is out: a
// pull stopped before then reports the same when it is run again.
Result<MoveReport> write_pulled_tree(const std::filesystem::path& target, std::int64_t revision,
                                     const SpecTree& tree, const SpecTree& working,
                                     std::optional<ChangeSetRef> change_set = std::nullopt,
                                     bool clear_mark = true);

}  // namespace ov::workcopy
