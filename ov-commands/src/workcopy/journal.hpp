#pragma once
// The journal of a move, as it travels inside the new snapshot: ".unfinished-{command}/" holds
// "journal.json" (every working-file change: where its new content comes from and what stood at
// its place when the move began, as a state text), "files/" (the staged new contents),
// "found/" (the bytes of each working file the move found, to merge an edit made since with the
// move's change) and "applied" (what the runs that apply the move did to each working file, a
// line each, appended as they go; a merged file is noted on disk before it is written, and
// again once it is). Earlier versions did not say whether a rebase went to an earlier revision,
// before that wrote no notes before a write, before that no "found/" and no "applied", and
// before that no states either; a pull of an even earlier version left ".unfinished-pull" as a
// file listing the files it removes.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ov/commands/workcopy/journaled_move.hpp"
#include "workcopy/base_move.hpp"
#include "workcopy/dir_fd.hpp"

namespace ov::workcopy {

// The name of a move's mark inside the snapshot: ".unfinished-{command}".
std::string mark_name(Mover mover);

// What stood at a working file's place: "none" for no file, "sha256:{hex}" of a regular file's
// bytes, "other" for anything else (a folder, a link).
inline constexpr std::string_view no_file = "none";
inline constexpr std::string_view other_entry = "other";
std::string file_state(std::string_view bytes);
bool is_file_state(std::string_view state);

// Where a working file's new content comes from when the move is applied.
enum class Source { removed, snapshot, staged };

// One working file's change: where its new content comes from, and the state of what stood at
// its place when the move began (nothing in a journal of an earlier version).
struct Change {
  Source source = Source::removed;
  std::optional<std::string> before;
};

// What a run that applied the move left at one working file, and the state it left there.
enum class Outcome {
  written,     // the move's content (or no file, for a removal)
  merged,      // an edit made since the move began, with the move's change merged in
  conflicted,  // the same, with conflict blocks
  restored,    // a file deleted since the move began, written back in a conflict block
};
struct Applied {
  Outcome outcome = Outcome::written;
  std::string state;
  // Set for a write noted before it was made: the state of what stood at the file when the run
  // decided it. The write may or may not have landed: the file holding `state` says it did, one
  // holding `over` that it did not.
  std::optional<std::string> over;
};

// A move as its journal holds it: each working file's change, in path order, its report (the
// conflicts and the revision it moved from), and what earlier runs applied.
struct Journal {
  std::map<std::string, Change> changes;
  MoveReport report;
  std::map<std::string, Applied> applied;
};

// Writes the journal of the move to `revision` into the new snapshot: the staged contents of
// `changes`, the found bytes (from `working`) of each change whose state is a file's, and the
// journal file last (a mark directory without it is no mark). A journal that read_journal would
// refuse is not written: the staging fails with "the rebase from r{from} to r{revision} (the pull
// to r{revision}) cannot be recorded in its journal; nothing was changed".
StageExtra journal_writer(const Journal& journal, const Overlay& changes, const SpecTree& working,
                          std::int64_t revision);

// The journal of the move `mover` left unfinished in the snapshot, for the move to `revision`.
// A rebase's journal says ("earlier") whether it moves to a revision below the one it came from:
// its starting revision (any whole number: a base may be below 0) must lie on that side of
// `revision`; one of an earlier version, which does not say, may start from any other revision. A
// journal whose paths are no spec paths, whose conflicts are not among its changes, whose starting
// revision does not fit, whose states are no state texts, or whose applied list names no change of
// it fails with "reading {path}: the journal of an unfinished command is damaged".
Result<Journal> read_journal(const DirFd& snapshot, Mover mover, std::int64_t revision);

// The files of a journal that applying it reads and writes.
class JournalFiles {
 public:
  static Result<JournalFiles> open(const DirFd& snapshot, Mover mover);
  // The new content of a change: the snapshot's file or the staged one; nothing for a removal.
  Result<std::optional<std::string>> target(std::string_view rel, const Change& change) const;
  // The bytes the move found at `rel`; nothing where the journal holds none.
  Result<std::optional<std::string>> found(std::string_view rel) const;
  // Adds to the applied list what a run left at `rel`, or (with `applied.over`) is about to
  // write there; the latter reaches the disk before it returns.
  Result<void> note_applied(std::string_view rel, const Applied& applied);

 private:
  DirFd snapshot_;
  std::optional<DirFd> mark_;  // none for the list of an earlier version's pull
  std::optional<DirFd> staged_, found_;
};

}  // namespace ov::workcopy
