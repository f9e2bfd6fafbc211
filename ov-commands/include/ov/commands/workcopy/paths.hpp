#pragma once
// Working-copy paths: file-system paths turned into the "/"-separated relative texts that name
// spec files, typed paths resolved against a working copy, and path selections. All lexical.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ov/core/error.hpp"

namespace ov::workcopy {

struct WorkCopy;

// The component texts of a path in order: the root as "/", "." and ".." as they are, names
// with invalid UTF-8 replaced; the empty component of a trailing "/" is left out.
std::vector<std::string> path_components(const std::filesystem::path& path);

// The path below `base` (compared component by component) with its parts joined by "/"; the
// whole path when it does not begin with `base`.
std::string relative_path_text(const std::filesystem::path& base,
                               const std::filesystem::path& path);

// The path with "." dropped and ".." taking away the previous name (never the root).
std::filesystem::path normalize_path(const std::filesystem::path& path);

// The path without its "." components, which name nothing ("wc/." is "wc"); ".." stays.
std::filesystem::path without_dots(const std::filesystem::path& path);

// The relative path text of a path typed in `cwd`; the root itself gives the empty text. Fails
// with "{} is outside the working copy {}" for a path outside the root.
Result<std::string> relative_path(const WorkCopy& wc, const std::filesystem::path& cwd,
                                  std::string_view given);

// The paths a message names: the first three joined by ", ", then " and {n} more" for the rest.
std::string shown_paths(const std::vector<std::string>& paths);

// True when `selection` is empty or holds the empty text (the root), or the path equals a
// selecting text or lies below one (trailing "/" of the selecting text ignored).
bool path_selected(std::string_view path, const std::set<std::string>& selection);

}  // namespace ov::workcopy
