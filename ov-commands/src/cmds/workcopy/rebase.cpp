#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/cmds/changeset/changeset.hpp"
#include "ov/commands/cmds/workcopy/workcopy.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/output/table.hpp"
#include "ov/commands/workcopy/rebase_merge.hpp"
#include "ov/commands/workcopy/revisions.hpp"

namespace ov::workcopy {

Result<int> run_rebase(CommandContext& ctx) {
  TRY_ASSIGN(LockedCopy held, lock_working_copy(ctx.cwd));
  WorkCopy& wc = held.wc;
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
  const std::int64_t from = wc.base.revision;
  // The new base is written whole before any working file changes: a full disk stops the rebase
  // before it has changed anything.
  TRY(prepare_base(WorkCopy{wc.root, {latest, wc.base.change_set}}, tree));
  for (const auto& [path, content] : result.changes) TRY(apply_file_change(wc, path, content));
  // From the swap on the rebase has happened: its result and conflicts go out before anything
  // else, so that neither a failed tidy-up nor a kill can hide the conflict blocks just written.
  TRY(swap_base(wc.root));

  Result<void> printed;
  if (ctx.json) {
    nlohmann::json changed = nlohmann::json::array();
    for (const auto& [path, content] : result.changes) changed.push_back(path);
    printed = output::print_json(ctx, nlohmann::json{{"changed", changed},
                                                     {"conflicts", result.conflicts},
                                                     {"from", from},
                                                     {"revision", latest}});
  } else {
    const std::vector<output::KeyValueLine> block = {
        {"rebased", fmt::format("r{} \u2192 r{}", from, latest)},
        {"files updated", std::to_string(result.changes.size())}};
    std::string out = output::render_key_values(block);
    for (const auto& path : result.conflicts) out += fmt::format("conflict: {}\n", path);
    printed = output::write_out(ctx, out);
  }
  settle_after(ctx, wc.root);
  TRY(printed);
  return result.conflicts.empty() ? 0 : 3;
}

}  // namespace ov::workcopy
