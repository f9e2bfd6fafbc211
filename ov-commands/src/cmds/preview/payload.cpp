#include "ov/commands/cmds/preview/payload.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "ov/commands/cmds/workcopy/workcopy.hpp"
#include "ov/commands/output/changeset_printers.hpp"
#include "ov/commands/workcopy/overlay.hpp"
#include "ov/core/utf8.hpp"

namespace ov::preview {

Result<nlohmann::json> working_copy_payload(CommandContext& ctx, bool base_alone) {
  TRY_ASSIGN(const auto wc, workcopy::find_working_copy(ctx.cwd));
  if (!wc) return nlohmann::json::object();
  // The revision and the changes from the one read: never a revision with changes computed
  // against another. A tree half-applied by an unfinished move is never sent.
  TRY_ASSIGN(const workcopy::CopyView view,
             workcopy::read_tree_view(
                 ctx, wc->root, base_alone ? workcopy::TreeUse::show : workcopy::TreeUse::send));
  std::vector<nlohmann::json> changes;
  if (!base_alone) {
    const workcopy::Overlay overlay = workcopy::diff_trees(view.base, view.working);
    for (const auto& [path, content] : overlay)
      if (content && !utf8::is_valid(*content))
        return fail_plain(fmt::format("{}: stream did not contain valid UTF-8", path));
    changes.reserve(overlay.size());
    change_entries(overlay, changes);
  }
  return nlohmann::json{{"base_revision", view.wc.base.revision}, {"changes", std::move(changes)}};
}

}  // namespace ov::preview
