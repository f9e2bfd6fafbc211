/*
 * Shows how the working copy differs from its base snapshot, as JSON, as a per-file summary or as
 * unified diffs. run_diff finds the working copy and makes each given path relative to it. It
 * reads the snapshot and the working tree together, diffs them, and keeps only the selected
 * entries.
 */
#include <nlohmann/json.hpp>
#include <set>

#include "ov/commands/cmds/workcopy/workcopy.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/workcopy/diff_text.hpp"
#include "ov/commands/workcopy/overlay.hpp"
#include "ov/commands/workcopy/paths.hpp"

namespace ov::workcopy {

Result<int> run_diff(CommandContext& ctx, const cli::DiffArgs& args) {
  TRY_ASSIGN(const WorkCopy found, require_working_copy(ctx.cwd));
  std::set<std::string> selected;
  for (const auto& given : args.paths) {
    TRY_ASSIGN(std::string rel, relative_path(found, ctx.cwd, given));
    selected.insert(std::move(rel));
  }
  // The record, the snapshot and the working tree as they stood together.
  TRY_ASSIGN(const CopyView view, read_tree_view(ctx, found.root, TreeUse::show));
  const SpecTree& base = view.base;
  const Overlay entries = selected_canonical_entries(diff_trees(base, view.working), selected);
  // JSON output takes precedence over --stat; both return 0.
  if (ctx.json) {
    TRY(output::print_json(ctx, nlohmann::json{{"files", collect_diff_lines(entries, base)},
                                               {"from", view.wc.base.revision}}));
    return 0;
  }
  if (args.stat) {
    TRY(output::write_out(ctx, print_status_stat(base, entries)));
    return 0;
  }
  std::string out;
  for (const auto& [path, content] : entries) {
    const auto b = base.find(path);
    // A path missing from the base is diffed from empty text, and an entry with no content is
    // diffed to empty text.
    out += unified_diff(path, b == base.end() ? std::string_view() : std::string_view(b->second),
                        content ? std::string_view(*content) : std::string_view());
  }
  TRY(output::write_out(ctx, out));
  return 0;
}

}  // namespace ov::workcopy
