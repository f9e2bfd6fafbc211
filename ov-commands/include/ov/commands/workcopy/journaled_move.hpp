#pragma once
// A journaled move: a working copy taken to a new base together with the working-file changes
// that go with it (a pull's new revision, a rebase's merged files). Every change is written into
// the new snapshot first, as its journal; the swap puts snapshot, record and journal in place at
// once; the changes are applied to the working tree only then. Until the journal is cleared the
// working copy is marked unfinished: only the command that made the move may write, and running
// it again finishes the move.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ov/commands/workcopy/working_copy.hpp"

namespace ov::workcopy {

// What a move reports, kept in its journal so that finishing it reports the same.
struct MoveReport {
  Mover mover = Mover::pull;
  std::int64_t from = 0;               // the revision moved from
  std::vector<std::string> changed;    // the working files changed, in path order
  std::vector<std::string> conflicts;  // those holding a conflict block, in path order
  // The working files left as they were because they had changed since the move began (neither
  // what it found there nor what it writes), in path order; never kept in the journal.
  std::vector<std::string> kept;
};

// Moves the working copy at `next.root` (held under its lock) to the snapshot `tree` with the
// record `next.base`, and applies `changes` (new content, or absent to remove the file) to its
// working tree, with every file of the tree written too when `write_whole_tree`. `working` holds
// the working files the changes were decided from; without it the files are taken as they are
// now. A failure before the swap leaves the working tree untouched; one after it leaves the move
// unfinished. On success the working copy is still marked: end_move clears the mark once the
// result is out. The report is the one the journal keeps, as apply_move returns it.
Result<MoveReport> move_base(const WorkCopy& next, const SpecTree& tree, const Overlay& changes,
                             const MoveReport& report, const SpecTree* working,
                             bool write_whole_tree = false);

// Applies, again from its start, every change of the move to `revision` left unfinished at
// `root`, makes the working files durable, and returns its report; the mark stays until
// end_move. A working file that holds neither what the move found there nor what it writes is
// left as it is and listed in the report's `kept`. A journal of an earlier version, which does
// not say what the move found, takes a file for the move's own only when it was not written after
// the journal; a pull that an even earlier version left (its mark a list of the files it removes)
// is finished the same way. A journal whose paths are no spec paths, whose conflicts are not
// among its changes or whose starting revision is not below `revision` fails with "reading
// {path}: the journal of an unfinished command is damaged".
Result<MoveReport> apply_move(const std::filesystem::path& root, std::int64_t revision);

// Clears the mark of a move whose changes are all applied, and removes its journal.
Result<void> end_move(const std::filesystem::path& root);

// The warning for a working file a finishing run kept: "{path} changed after the last {command}
// stopped, so it was kept as it is and not replaced by the {command}'s version; `orvellectl diff
// {rel}` shows it against the new base".
std::string kept_text(const std::filesystem::path& root, Mover mover, std::string_view rel);

// Brings `target` to a pulled revision, under its lock (lock_root, which settled it first): the
// move to the new base (the snapshot with its record, which names the change set given, if any)
// removes the files of the old snapshot that the tree lacks and writes the tree's files
// (move_base), and its mark is cleared. A move left unfinished there is refused with
// unfinished_text: its own command finishes it first. A pull stopped on the way is finished by
// the next one. The settling after the swap is left to the caller. The report lists the files it
// kept.
Result<MoveReport> write_pulled_tree(const std::filesystem::path& target, std::int64_t revision,
                                     const SpecTree& tree,
                                     std::optional<ChangeSetRef> change_set = std::nullopt);

}  // namespace ov::workcopy
