#pragma once
// What the base replacement and the journal of a move share inside the workcopy library: the
// staging of a new base with entries that travel with it, and the state of a move's journal.

#include <functional>
#include <optional>

#include "ov/commands/workcopy/working_copy.hpp"
#include "workcopy/dir_fd.hpp"

namespace ov::workcopy {

// Writes hidden entries into the new snapshot directory before it is flushed.
using StageExtra = std::function<Result<void>(const DirFd& fresh)>;

// A working copy moves to a new base in three steps, each under its lock, which move_base
// (journaled_move.hpp) takes in order: stage_base writes the new snapshot, with the record of
// `next.base` and what `extra` adds inside it, as ".orvelle/base.new" and flushes it to disk (a
// failure removes the partial copy); swap_base puts it in place of ".orvelle/base", with
// RENAME_EXCHANGE where the file system has it and else in two renames (the old tree steps aside
// as "base.old" first), the moment after which the move has happened; settle_base then moves the
// record out to "base.json" and removes the old tree. A command stopped at any point is
// completed or undone by the next one's settle_base.
Result<void> stage_base(const WorkCopy& next, const SpecTree& tree, const StageExtra& extra);
Result<void> swap_base(const std::filesystem::path& root);

// The base snapshot of the working copy at `root`, opened without following a link; a closed
// DirFd (get() < 0) when there is none.
Result<DirFd> open_snapshot(const std::filesystem::path& root);

// The command whose move the snapshot still marks as unfinished; nothing when none does.
std::optional<Mover> unfinished_at(const DirFd& snapshot);

// Removes the journals of moves whose mark was cleared but whose staged files were not yet
// removed (a command stopped while it tidied up).
void drop_cleared_journals(const DirFd& snapshot);

}  // namespace ov::workcopy
