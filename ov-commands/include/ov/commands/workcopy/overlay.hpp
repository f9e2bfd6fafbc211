#pragma once
// The overlay: which spec files of a working copy differ from its base snapshot, judged in
// canonical form, and how each change is named.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "ov/commands/workcopy/working_copy.hpp"

namespace ov::workcopy {

// The overlay of a working copy: its base snapshot against its working tree.
Result<Overlay> compute_overlay(const WorkCopy& wc);

// Working files that are new or not the same content as their base, and base files the working
// tree lacks (absent).
Overlay diff_trees(const SpecTree& base, const SpecTree& working);

// True when the bytes are equal, or the working file loads and its canonical text equals the
// base bytes.
bool same_content(std::string_view path, std::string_view working, std::string_view base);

// "added" when the base lacks the path, else "deleted" without new content, else "modified".
std::string_view change_kind_name(const SpecTree& base, std::string_view path,
                                  const std::optional<std::string>& content);

// One {"change", "path"} object per overlay entry, in path order (`status` in JSON mode).
nlohmann::json collect_status_lines(const Overlay& overlay, const SpecTree& base);

// The overlay entries that the selection takes, in path order, each loading file replaced by
// its canonical text (the diff entries of `diff`).
Overlay selected_canonical_entries(const Overlay& overlay, const std::set<std::string>& selection);

}  // namespace ov::workcopy
