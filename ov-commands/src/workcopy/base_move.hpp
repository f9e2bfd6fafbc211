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

// Writes the tree, its pending record and what `extra` adds as ".orvelle/base.new", then
// flushes it to disk; a failure removes the partial copy.
Result<void> stage_base(const WorkCopy& next, const SpecTree& tree, const StageExtra& extra);

// The command whose move the snapshot still marks as unfinished; nothing when none does.
std::optional<Mover> unfinished_at(const DirFd& snapshot);

// Removes the journals of moves whose mark was cleared but whose staged files were not yet
// removed (a command stopped while it tidied up).
void drop_cleared_journals(const DirFd& snapshot);

}  // namespace ov::workcopy
