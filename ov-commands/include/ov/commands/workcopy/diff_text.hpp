#pragma once
// The texts of `diff`: unified diffs of spec files, the per-file summary of `--stat` with its
// repeated replacements, and the JSON entries.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "ov/commands/workcopy/working_copy.hpp"

namespace ov::workcopy {

// The unified diff (3 lines of context, labels "a/{path}" and "b/{path}") of the old and the new
// text; the empty text when they have no difference.
std::string unified_diff(std::string_view path, std::string_view old_text,
                         std::string_view new_text);

// `diff --stat`: " {path} | +{added} -{removed}{suffix}" per entry, the total line, then the
// replacements found in two or more files.
std::string print_status_stat(const SpecTree& base, const Overlay& entries);

// One {"change", "path", "unified"} object per diff entry, in path order.
nlohmann::json collect_diff_lines(const Overlay& entries, const SpecTree& base);

}  // namespace ov::workcopy
