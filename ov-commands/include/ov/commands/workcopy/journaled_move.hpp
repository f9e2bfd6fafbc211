#pragma once
// A journaled move: a working copy taken to a new base together with the working-file changes
// that go with it (a pull's new revision, a rebase's merged files). Every change is written into
// the new snapshot first, as its journal; the swap puts snapshot, record and journal in place at
// once; the changes are applied to the working tree only then. Until the journal is cleared the
// working copy is marked unfinished: only the command that made the move may write, and running
// it again finishes the move.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ov/commands/workcopy/working_copy.hpp"

namespace ov::workcopy {

// What a move reports, kept in its journal so that finishing it reports the same.
struct MoveReport {
  Mover mover = Mover::pull;
  std::int64_t from = 0;               // the revision moved from
  std::vector<std::string> changed;    // the working files changed, in path order
  std::vector<std::string> conflicts;  // those holding a conflict block, in path order
};

// Moves the working copy at `next.root` (held under its lock) to the snapshot `tree` with the
// record `next.base`, and applies `changes` (new content, or absent to remove the file) to its
// working tree, with every file of the tree written too when `write_whole_tree`. A failure before the swap leaves the working tree untouched; one after it leaves
// the move unfinished. On success the working copy is still marked: end_move clears the mark
// once the result is out. The report is the one the journal keeps, as apply_move returns it.
Result<MoveReport> move_base(const WorkCopy& next, const SpecTree& tree, const Overlay& changes,
                             const MoveReport& report, bool write_whole_tree = false);

// Applies, again from its start, every change of the move left unfinished at `root` and returns
// its report; the mark stays until end_move. An unfinished pull of an earlier version (its mark
// a list of the files it removes) is finished as it would have finished.
Result<MoveReport> apply_move(const std::filesystem::path& root);

// Clears the mark of a move whose changes are all applied, and removes its journal.
Result<void> end_move(const std::filesystem::path& root);

}  // namespace ov::workcopy
