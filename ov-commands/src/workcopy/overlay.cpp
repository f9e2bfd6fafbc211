#include "ov/commands/workcopy/overlay.hpp"

#include <nlohmann/json.hpp>

#include "ov/commands/workcopy/paths.hpp"
#include "ov/commands/workcopy/spec_files.hpp"

namespace ov::workcopy {

Result<Overlay> compute_overlay(const WorkCopy& wc) {
  TRY_ASSIGN(const CopyView view, read_view(wc.root));
  // A half-applied move would pass for changes the user never made.
  TRY(refuse_unfinished(view.wc.root, view.unfinished));
  return diff_trees(view.base, view.working);
}

Overlay diff_trees(const SpecTree& base, const SpecTree& working) {
  Overlay out;
  for (const auto& [path, bytes] : working) {
    const auto b = base.find(path);
    if (b != base.end() && same_content(path, bytes, b->second)) continue;
    out.emplace(path, bytes);
  }
  for (const auto& [path, bytes] : base)
    if (!working.contains(path)) out.emplace(path, std::nullopt);
  return out;
}

bool same_content(std::string_view path, std::string_view working, std::string_view base) {
  if (working == base) return true;
  const SpecCheck check = check_spec_file(path, working);
  return check.canonical && *check.canonical == base;
}

std::string_view change_kind_name(const SpecTree& base, std::string_view path,
                                  const std::optional<std::string>& content) {
  if (base.find(std::string(path)) == base.end()) return "added";
  return content ? "modified" : "deleted";
}

nlohmann::json collect_status_lines(const Overlay& overlay, const SpecTree& base) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [path, content] : overlay)
    out.push_back(
        nlohmann::json{{"change", change_kind_name(base, path, content)}, {"path", path}});
  return out;
}

Overlay selected_canonical_entries(const Overlay& overlay, const std::set<std::string>& selection) {
  Overlay out;
  for (const auto& [path, content] : overlay) {
    if (!path_selected(path, selection)) continue;
    if (!content) {
      out.emplace(path, std::nullopt);
      continue;
    }
    SpecCheck check = check_spec_file(path, *content);
    out.emplace(path, check.canonical ? std::move(*check.canonical) : *content);
  }
  return out;
}

}  // namespace ov::workcopy
