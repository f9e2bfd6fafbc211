#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/cmds/changeset/changeset.hpp"
#include "ov/commands/cmds/workcopy/workcopy.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/table.hpp"
#include "ov/commands/workcopy/journaled_move.hpp"
#include "ov/commands/workcopy/rebase_merge.hpp"
#include "ov/commands/workcopy/revisions.hpp"

namespace ov::workcopy {

namespace {

// The files edited while the move was applied, those left as they are (`left` true) or those
// the move's change was merged into.
nlohmann::json edited_paths(const MoveReport& report, bool left) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& file : report.edited)
    if (left_as_is(file.edit) == left) out.push_back(file.path);
  return out;
}

Result<void> print_report(CommandContext& ctx, const MoveReport& report, std::int64_t revision) {
  if (ctx.json) {
    return output::print_json(ctx, nlohmann::json{{"changed", report.changed},
                                                  {"conflicts", report.conflicts},
                                                  {"from", report.from},
                                                  {"kept", edited_paths(report, true)},
                                                  {"merged", edited_paths(report, false)},
                                                  {"revision", revision}});
  }
  const std::vector<output::KeyValueLine> block = {
      {"rebased", fmt::format("r{} \u2192 r{}", report.from, revision)},
      {"files updated", std::to_string(report.changed.size())}};
  std::string out = output::render_key_values(block);
  for (const auto& path : report.conflicts) out += fmt::format("conflict: {}\n", path);
  return output::write_out(ctx, out);
}

// The end of a rebase whose working files are all written: its result and conflicts go out
// before its mark is cleared, so that a rebase stopped before then reports them again when it is
// run again, and none can hide the conflict blocks it wrote.
Result<int> end_rebase(CommandContext& ctx, const std::filesystem::path& root,
                       const MoveReport& report, std::int64_t revision) {
  warn_edited(ctx, root, report);
  const Result<void> printed = print_report(ctx, report, revision);
  (void)ctx.out->flush();
  TRY(end_move(root));
  settle_after(ctx, root);
  TRY(printed);
  return report.conflicts.empty() ? 0 : 3;
}

}  // namespace

Result<int> run_rebase(CommandContext& ctx) {
  TRY_ASSIGN(LockedCopy held, lock_working_copy(ctx.cwd, Mover::rebase));
  WorkCopy& wc = held.wc;
  if (unfinished_move(wc)) {
    // A rebase stopped after its swap: its new base is in place and its changes are in the
    // journal; they are applied again (what was edited since is kept) and its result reported,
    // with no request.
    TRY_ASSIGN(const MoveReport report, apply_move(wc.root, wc.base.revision));
    return end_rebase(ctx, wc.root, report, wc.base.revision);
  }
  // Read before any request, so that a tree that cannot be taken as it is (a linked folder)
  // stops the command before it asks or writes anything.
  TRY_ASSIGN(const SpecTree base, read_base_tree(wc));
  TRY_ASSIGN(const SpecTree working, read_working_tree(wc));
  TRY_ASSIGN(const std::int64_t latest, latest_revision(ctx));
  if (wc.base.change_set) {
    // A change set the platform no longer knows (404) stays recorded.
    TRY_ASSIGN(const auto answer, changeset::fetch_changeset(ctx, wc.base.change_set->id));
    if (answer && changeset::has_ended(*answer)) wc.base.change_set.reset();
  }

  if (latest == wc.base.revision) {
    TRY(write_base_info(wc));
    if (ctx.json) {
      TRY(output::print_json(ctx, nlohmann::json{{"changed", nlohmann::json::array()},
                                                 {"conflicts", nlohmann::json::array()},
                                                 {"revision", latest}}));
    } else {
      TRY(output::write_out_line(ctx, fmt::format("already at the latest revision r{}", latest)));
    }
    return 0;
  }

  TRY_ASSIGN(const SpecTree tree, download_revision(ctx, latest));
  const RebaseResult result = rebase_merge_files(base, working, tree, latest);
  // Every merged file goes into the journal of the new base, which is written whole before any
  // working file changes: a full disk or a kill before the swap leaves the working tree as it
  // was, and one after it leaves a rebase that running it again finishes.
  TRY_ASSIGN(const MoveReport report,
             move_base(WorkCopy{wc.root, {latest, wc.base.change_set}}, tree, result.changes,
                       MoveReport{.mover = Mover::rebase,
                                  .from = wc.base.revision,
                                  .changed = {},
                                  .conflicts = result.conflicts,
                                  .edited = {},
                                  .finishing = false},
                       working));
  return end_rebase(ctx, wc.root, report, latest);
}

}  // namespace ov::workcopy
