/*
 * Shows how the working tree differs from its recorded base. run_status reads the record, the base
 * snapshot and the working tree through read_tree_view for showing, which warns about an
 * unfinished move instead of refusing it. It then diffs base against working into an overlay and
 * prints it either as JSON or as a header line followed by one line per changed path.
 */
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "ov/commands/cmds/workcopy/workcopy.hpp"
#include "ov/commands/output/stream.hpp"
#include "ov/commands/workcopy/overlay.hpp"
#include "ov/commands/workcopy/spec_files.hpp"
#include "ov/core/utf8.hpp"

namespace ov::workcopy {

namespace {

// Gives JSON null when no change set is recorded; "state" appears only when one is stored.
nlohmann::json changeset_json(const std::optional<ChangeSetRef>& ref) {
  if (!ref) return nullptr;
  nlohmann::json out{{"id", ref->id}, {"number", ref->number}};
  if (ref->state) out["state"] = *ref->state;
  return out;
}

// For revision 12 and change set number 7 with no state, this gives "base r12, change set CS-7".
std::string header_line(const BaseInfo& base) {
  std::string out = fmt::format("base r{}", base.revision);
  if (base.change_set) {
    out += fmt::format(", change set CS-{}", base.change_set->number);
    if (base.change_set->state)
      out += fmt::format(" ({} when last submitted)", *base.change_set->state);
  }
  return out;
}

std::string change_line(const SpecTree& base, const std::string& path,
                        const std::optional<std::string>& content) {
  const std::string_view kind = change_kind_name(base, path, content);
  // Any kind other than "added" or "deleted" is shown as M.
  const char letter = kind == "added" ? 'A' : kind == "deleted" ? 'D' : 'M';
  std::string note;
  // Only a file that still has content is checked, so a deleted one never gets a syntax note.
  if (content) {
    const SpecCheck check = check_spec_file(path, *content);
    if (!check.canonical) note = fmt::format("  ({} syntax error(s))", check.diagnostics);
  }
  return fmt::format("{} {}{}", letter, path, note);
}

}  // namespace

Result<int> run_status(CommandContext& ctx) {
  TRY_ASSIGN(const WorkCopy found, require_working_copy(ctx.cwd));
  // The record, the snapshot and the working tree as they stood together.
  TRY_ASSIGN(const CopyView view, read_tree_view(ctx, found.root, TreeUse::show));
  const WorkCopy& wc = view.wc;
  const SpecTree& base = view.base;
  const Overlay overlay = diff_trees(base, view.working);
  if (ctx.json) {
    TRY(output::print_json(ctx, nlohmann::json{{"base_revision", wc.base.revision},
                                               {"change_set", changeset_json(wc.base.change_set)},
                                               {"files", collect_status_lines(overlay, base)},
                                               {"root", utf8::decode_lossy(wc.root.native())}}));
    return 0;
  }
  std::string out = header_line(wc.base) + "\n";
  // The header line is still printed above "no changes".
  if (overlay.empty()) out += "no changes\n";
  for (const auto& [path, content] : overlay) out += change_line(base, path, content) + "\n";
  TRY(output::write_out(ctx, out));
  return 0;
}

}  // namespace ov::workcopy
