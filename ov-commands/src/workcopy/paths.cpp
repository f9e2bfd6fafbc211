#include "ov/commands/workcopy/paths.hpp"

#include <fmt/format.h>

#include "ov/commands/workcopy/working_copy.hpp"
#include "ov/core/utf8.hpp"

namespace ov::workcopy {

namespace {

// The components of a path without the empty one a trailing "/" leaves.
std::vector<std::filesystem::path> parts(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> out;
  for (const auto& part : path)
    if (!part.empty()) out.push_back(part);
  return out;
}

// The number of leading parts of `path` that are `base`, or none when it does not begin with it.
std::optional<std::size_t> prefix_length(const std::vector<std::filesystem::path>& base,
                                         const std::vector<std::filesystem::path>& path) {
  if (base.size() > path.size()) return std::nullopt;
  for (std::size_t i = 0; i < base.size(); ++i)
    if (base[i] != path[i]) return std::nullopt;
  return base.size();
}

std::string join_texts(const std::vector<std::filesystem::path>& parts, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < parts.size(); ++i) {
    if (i > from && parts[i - 1] != "/") out.push_back('/');
    out += utf8::decode_lossy(parts[i].native());
  }
  return out;
}

}  // namespace

std::vector<std::string> path_components(const std::filesystem::path& path) {
  std::vector<std::string> out;
  for (const auto& part : parts(path)) out.push_back(utf8::decode_lossy(part.native()));
  return out;
}

std::string relative_path_text(const std::filesystem::path& base,
                               const std::filesystem::path& path) {
  const auto p = parts(path);
  return join_texts(p, prefix_length(parts(base), p).value_or(0));
}

std::filesystem::path normalize_path(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> out;
  for (const auto& part : parts(path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!out.empty() && out.back() != "/") out.pop_back();
      continue;
    }
    out.push_back(part);
  }
  std::filesystem::path result;
  for (const auto& part : out) result /= part;
  return result;
}

std::filesystem::path without_dots(const std::filesystem::path& path) {
  std::filesystem::path out;
  for (const auto& part : path)
    if (part != ".") out /= part;
  return out.empty() ? std::filesystem::path(".") : out;
}

Result<std::string> relative_path(const WorkCopy& wc, const std::filesystem::path& cwd,
                                  std::string_view given) {
  const auto a = parts(normalize_path(cwd / std::filesystem::path(given)));
  const auto r = parts(normalize_path(wc.root));
  const auto n = prefix_length(r, a);
  if (!n) {
    return fail_plain(fmt::format("{} is outside the working copy {}", given, wc.root.string()));
  }
  return join_texts(a, *n);
}

bool path_selected(std::string_view path, const std::set<std::string>& selection) {
  if (selection.empty()) return true;
  for (std::string_view s : selection) {
    if (path == s) return true;
    while (s.ends_with('/')) s.remove_suffix(1);
    // The empty text names the working copy's root, which holds every file.
    if (s.empty()) return true;
    if (path.size() > s.size() && path.starts_with(s) && path[s.size()] == '/') return true;
  }
  return false;
}

std::string shown_paths(const std::vector<std::string>& paths) {
  constexpr std::size_t shown = 3;
  std::string out;
  for (std::size_t i = 0; i < paths.size() && i < shown; ++i)
    out += (i == 0 ? "" : ", ") + paths[i];
  if (paths.size() > shown) out += fmt::format(" and {} more", paths.size() - shown);
  return out;
}

}  // namespace ov::workcopy
