#include "ov/commands/workcopy/rebase_merge.hpp"

#include <fmt/format.h>

#include <set>

#include "ov/commands/workcopy/merge3.hpp"
#include "ov/commands/workcopy/overlay.hpp"

namespace ov::workcopy {

namespace {

constexpr std::string_view deleted_side = "# (deleted)\n";

const std::string* find(const SpecTree& tree, const std::string& path) {
  const auto it = tree.find(path);
  return it == tree.end() ? nullptr : &it->second;
}

std::string terminated(std::string_view text) {
  std::string out(text);
  if (!out.ends_with('\n')) out.push_back('\n');
  return out;
}

// The block of a file deleted on one side and changed on the other.
std::string block(std::string_view ours, std::string_view theirs, std::int64_t revision) {
  return fmt::format("<<<<<<< working copy\n{}=======\n{}>>>>>>> r{}\n", ours, theirs, revision);
}

}  // namespace

bool holds_conflict_block(std::string_view text) {
  // The markers, each a whole line, in the order a block has them.
  enum { opening, middle, closing } wanted = opening;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (wanted == opening && line == "<<<<<<< working copy") {
      wanted = middle;
    } else if (wanted == middle && line == "=======") {
      wanted = closing;
    } else if (wanted == closing && line.starts_with(">>>>>>> r")) {
      return true;
    }
  }
  return false;
}

FileMerge merge_file(const std::string& path, const std::string* b, const std::string* w,
                     const std::string* l, std::int64_t revision) {
  const std::string theirs_label = fmt::format("r{}", revision);
  auto merged = [&](std::string_view base_text) {
    auto m = merge3::merge(base_text, *w, *l, "working copy", theirs_label);
    return FileMerge{std::move(m.text), m.conflicts > 0};
  };
  if (b && w) {
    if (same_content(path, *w, *b)) return l ? FileMerge{*l} : FileMerge{std::nullopt};
    if (!l) return {block(terminated(*w), deleted_side, revision), true};
    if (*l == *b || *l == *w) return {*w};
    return merged(*b);
  }
  if (!b && w) {
    if (!l || *l == *w) return {*w};
    return merged({});
  }
  if (!b && !w) return {l ? std::optional<std::string>(*l) : std::nullopt, false, l != nullptr};
  // Deleted in the working tree.
  if (!l || *l == *b) return {std::nullopt, false, false};
  return {block(deleted_side, terminated(*l), revision), true};
}

RebaseResult rebase_merge_files(const SpecTree& base, const SpecTree& working,
                                const SpecTree& latest, std::int64_t revision) {
  std::set<std::string> paths;
  for (const SpecTree* tree : {&base, &working, &latest})
    for (const auto& [path, bytes] : *tree) paths.insert(path);

  RebaseResult result;
  for (const auto& path : paths) {
    const std::string* w = find(working, path);
    FileMerge d = merge_file(path, find(base, path), w, find(latest, path), revision);
    if (d.touched) {
      if (d.content) {
        if (!w || *w != *d.content) result.changes.emplace(path, std::move(d.content));
      } else if (w) {
        result.changes.emplace(path, std::nullopt);
      }
    }
    if (d.conflict) result.conflicts.push_back(path);
  }
  return result;
}

}  // namespace ov::workcopy
