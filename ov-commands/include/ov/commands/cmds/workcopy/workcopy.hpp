#pragma once
// The working-copy commands: spec pull, status, log, restore, diff and rebase.

#include <cstdint>
#include <filesystem>
#include <string>

#include "ov/commands/cmds/workcopy/args.hpp"
#include "ov/commands/context.hpp"
#include "ov/commands/workcopy/journaled_move.hpp"
#include "ov/commands/workcopy/working_copy.hpp"
#include "ov/core/error.hpp"

namespace ov::workcopy {

// A revision or limit of the command line as a signed 64-bit number; above its range the
// UsageError "{} is out of range".
Result<std::int64_t> signed_argument(std::uint64_t value);

// After a command moved the working copy to a new base and wrote its result out: the old base
// removed and the record settled (settle_base). A failure there is only a warning naming its
// path, since the move has happened; the next command that writes finishes it.
void settle_after(CommandContext& ctx, const std::filesystem::path& root);

// What a command does with the working tree it reads.
enum class TreeUse {
  show,  // shows it: a move left unfinished is named on standard error, as status names it
  send,  // sends it to the platform: refused with unfinished_text until the move is finished
};

// The one read of the working copy at `root` (read_view) for every command that reads its tree:
// the record, the snapshot and the working tree as they stood together, taken as `use` says.
Result<CopyView> read_tree_view(CommandContext& ctx, const std::filesystem::path& root,
                                TreeUse use);

// find_working_copy from the current directory, for a command that sends files of the working
// tree it reads on its own (a test, its environment, its modules): one whose last move did not
// finish is refused as read_tree_view refuses it.
Result<std::optional<WorkCopy>> find_sendable_working_copy(CommandContext& ctx);

// Warns on standard error of each working file edited while a move was applied (edited_text).
void warn_edited(CommandContext& ctx, const std::filesystem::path& root, const MoveReport& report);

// `spec pull`: writes a revision (default: the latest) into a new or unchanged directory.
Result<int> run_spec_pull(CommandContext& ctx, const cli::PullArgs& args);

// `status`: the base, the change set and one line per changed file.
Result<int> run_status(CommandContext& ctx);

// `log`: the revisions of the spec or of one file.
Result<int> run_log(CommandContext& ctx, const cli::LogArgs& args);
// The request path of `log` for an optional file.
std::string log_path(const std::optional<std::string>& file, std::int64_t limit);

// `restore`: files set to their content at a revision.
Result<int> run_restore(CommandContext& ctx, const cli::RestoreArgs& args);

// `diff`: unified diffs, `--stat` or JSON of the changes against the base.
Result<int> run_diff(CommandContext& ctx, const cli::DiffArgs& args);

// `rebase`: the working copy moved to the latest revision with its changes merged; 3 when
// conflicts remain.
Result<int> run_rebase(CommandContext& ctx);

}  // namespace ov::workcopy
