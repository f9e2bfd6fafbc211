// The one way every command reads a working tree, so that a move left unfinished is named or
// refused wherever its half-applied files could be taken for the user's changes.

#include "ov/commands/cmds/workcopy/workcopy.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/workcopy/copy_access.hpp"

namespace ov::workcopy {

Result<CopyView> read_tree_view(CommandContext& ctx, const std::filesystem::path& root,
                                TreeUse use) {
  TRY_ASSIGN(CopyView view, read_view(root));
  if (use == TreeUse::send) TRY(refuse_unfinished(view.wc.root, view.unfinished));
  if (view.unfinished) {
    output::write_err_line(ctx, "warning: " + unfinished_text(view.wc.root, *view.unfinished));
    // What would stop that command, left by an earlier version's run as another user, named now.
    if (auto may = check_may_change_own(view.wc.root); !may)
      output::write_err_line(ctx, "warning: " + may.error().full_text());
  }
  return view;
}

Result<std::optional<WorkCopy>> find_sendable_working_copy(CommandContext& ctx) {
  TRY_ASSIGN(auto found, find_working_copy(ctx.cwd));
  if (found) TRY(refuse_unfinished(found->root, unfinished_move(*found)));
  return found;
}

void warn_edited(CommandContext& ctx, const std::filesystem::path& root, const MoveReport& report) {
  for (const auto& file : report.edited)
    output::write_err_line(ctx, "warning: " + edited_text(root, ctx.cwd, report, file));
}

}  // namespace ov::workcopy
