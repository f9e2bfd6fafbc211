#include <nlohmann/json.hpp>
#include <set>

#include "ov/commands/cmds/workcopy/workcopy.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/workcopy/diff_text.hpp"
#include "ov/commands/workcopy/overlay.hpp"
#include "ov/commands/workcopy/paths.hpp"

namespace ov::workcopy {

Result<int> run_diff(CommandContext& ctx, const cli::DiffArgs& args) {
  TRY_ASSIGN(const WorkCopy wc, require_working_copy(ctx.cwd));
  std::set<std::string> selected;
  for (const auto& given : args.paths) {
    TRY_ASSIGN(std::string rel, relative_path(wc, ctx.cwd, given));
    selected.insert(std::move(rel));
  }
  TRY_ASSIGN(const SpecTree base, read_base_tree(wc));
  TRY_ASSIGN(const Overlay overlay, compute_overlay(wc));
  const Overlay entries = selected_canonical_entries(overlay, selected);
  if (ctx.json) {
    TRY(output::print_json(ctx, nlohmann::json{{"files", collect_diff_lines(entries, base)},
                                               {"from", wc.base.revision}}));
    return 0;
  }
  if (args.stat) {
    TRY(output::write_out(ctx, print_status_stat(base, entries)));
    return 0;
  }
  std::string out;
  for (const auto& [path, content] : entries) {
    const auto b = base.find(path);
    out += unified_diff(path, b == base.end() ? std::string_view() : std::string_view(b->second),
                        content ? std::string_view(*content) : std::string_view());
  }
  TRY(output::write_out(ctx, out));
  return 0;
}

}  // namespace ov::workcopy
