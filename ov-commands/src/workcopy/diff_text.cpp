/*
 * Renders working-copy changes as text: unified diffs with three lines of context, a per-file stat
 * summary that also groups identical replacements found in several files, and a JSON list of
 * per-file diffs. All three build on split_lines and diff_lines, whose operations carry line
 * ranges in the old and the new text.
 */
#include "ov/commands/workcopy/diff_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>
#include <vector>

#include "ov/commands/workcopy/line_diff.hpp"
#include "ov/commands/workcopy/overlay.hpp"
#include "ov/core/utf8.hpp"

namespace ov::workcopy {

namespace {

// Sets the number of unchanged lines shown around each hunk and, doubled, the widest gap that
// still joins two changes into one hunk.
constexpr std::size_t context = 3;

void append_line(std::string& out, char mark, std::string_view line) {
  out.push_back(mark);
  out += line;
  // Only a file's last line can lack its newline, and the marker line says so in the usual diff
  // form.
  if (!line.ends_with('\n')) out += "\n\\ No newline at end of file\n";
}

// "{first}" for one line, "{first},{count}" otherwise; an empty range names the line before it.
std::string range_text(std::size_t begin, std::size_t count) {
  // With begin 4, a count of 1 gives "5", a count of 3 gives "5,3", and a count of 0 gives "4,0",
  // the 1-based line just before the empty range.
  if (count == 1) return fmt::format("{}", begin + 1);
  return fmt::format("{},{}", count == 0 ? begin : begin + 1, count);
}

// The line without trailing white space (Unicode White_Space, the line feed included).
std::string trim_end(std::string_view line) {
  std::size_t keep = 0;
  for (std::size_t pos = 0; pos < line.size();) {
    const auto d = utf8::decode_at(line, pos);
    pos += d.length;
    // Invalid bytes are never trimmed; keep moves past them as it does past any non-space
    // character, so "ab \n" becomes "ab".
    if (!d.valid || !utf8::is_white_space(d.code_point)) keep = pos;
  }
  return std::string(line.substr(0, keep));
}

std::string_view content_or_empty(const std::optional<std::string>& content) {
  return content ? std::string_view(*content) : std::string_view();
}

std::string_view base_or_empty(const SpecTree& base, const std::string& path) {
  const auto it = base.find(path);
  return it == base.end() ? std::string_view() : std::string_view(it->second);
}

}  // namespace

std::string unified_diff(std::string_view path, std::string_view old_text,
                         std::string_view new_text) {
  const auto a = split_lines(old_text);
  const auto b = split_lines(new_text);
  const auto ops = diff_lines(a, b);
  std::vector<std::size_t> changes;
  for (std::size_t i = 0; i < ops.size(); ++i)
    if (ops[i].kind != DiffKind::equal) changes.push_back(i);
  // Identical texts give an empty string, with no header at all.
  if (changes.empty()) return {};

  std::string out = fmt::format("--- a/{}\n+++ b/{}\n", path, path);
  for (std::size_t c = 0; c < changes.size();) {
    // A hunk takes the changes whose gaps are at most twice the context.
    std::size_t last = c;
    while (last + 1 < changes.size() &&
           ops[changes[last + 1]].old_begin - ops[changes[last]].old_end <= 2 * context)
      ++last;
    const DiffOp& first_op = ops[changes[c]];
    const DiffOp& last_op = ops[changes[last]];
    const std::size_t lead = std::min(context, first_op.old_begin);
    const std::size_t trail = std::min(context, a.size() - last_op.old_end);
    const std::size_t old_begin = first_op.old_begin - lead;
    // Lines before the first change are equal in both texts, so the same lead moves the new start
    // back by the same amount.
    const std::size_t new_begin = first_op.new_begin - lead;
    const std::size_t old_end = last_op.old_end + trail;
    const std::size_t new_end = last_op.new_end + trail;
    out += fmt::format("@@ -{} +{} @@\n", range_text(old_begin, old_end - old_begin),
                       range_text(new_begin, new_end - new_begin));
    std::size_t pos = old_begin;
    // Equal operations inside the hunk print nothing themselves; their lines come out as context
    // through pos before the next change.
    for (std::size_t k = changes[c]; k <= changes[last]; ++k) {
      const DiffOp& op = ops[k];
      if (op.kind == DiffKind::equal) continue;
      for (; pos < op.old_begin; ++pos) append_line(out, ' ', a[pos]);
      for (std::size_t i = op.old_begin; i < op.old_end; ++i) append_line(out, '-', a[i]);
      for (std::size_t i = op.new_begin; i < op.new_end; ++i) append_line(out, '+', b[i]);
      pos = op.old_end;
    }
    // Prints the trailing context after the last change of the hunk.
    for (; pos < old_end; ++pos) append_line(out, ' ', a[pos]);
    c = last + 1;
  }
  return out;
}

// Files are grouped by their removed and added lines after trimming trailing white space, so
// replacements that differ only in that space count as the same. The paths are kept in a set, so a
// file that repeats one replacement counts once.
std::string print_status_stat(const SpecTree& base, const Overlay& entries) {
  using Replacement = std::pair<std::vector<std::string>, std::vector<std::string>>;
  std::map<Replacement, std::set<std::string>> groups;
  std::vector<std::string> lines;
  for (const auto& [path, content] : entries) {
    const auto a = split_lines(base_or_empty(base, path));
    const auto b = split_lines(content_or_empty(content));
    std::uint32_t added = 0, removed = 0;
    for (const DiffOp& op : diff_lines(a, b)) {
      if (op.kind == DiffKind::equal) continue;
      Replacement key;
      for (std::size_t i = op.old_begin; i < op.old_end; ++i, ++removed)
        key.first.push_back(trim_end(a[i]));
      for (std::size_t i = op.new_begin; i < op.new_end; ++i, ++added)
        key.second.push_back(trim_end(b[i]));
      groups[std::move(key)].insert(path);
    }
    // A missing content means the file is deleted; a path absent from the base means it is added.
    const char* suffix = !content ? " (deleted)" : base.contains(path) ? "" : " (added)";
    lines.push_back(fmt::format(" {} | +{} -{}{}", path, added, removed, suffix));
  }
  std::string out = fmt::format("{}", fmt::join(lines, "\n"));
  if (!lines.empty()) out.push_back('\n');
  // The count covers every overlay entry, including one whose content equals the base.
  out += fmt::format(" {} file(s) changed\n", entries.size());
  bool header = false;
  for (const auto& [key, paths] : groups) {
    // Only a replacement shared by at least two files is listed, and the header is printed just
    // before the first such group.
    if (paths.size() < 2) continue;
    if (!header) out += "repeated replacements:\n";
    header = true;
    out += fmt::format(" {} files:\n", paths.size());
    for (const auto& line : key.first) out += fmt::format("   -{}\n", line);
    for (const auto& line : key.second) out += fmt::format("   +{}\n", line);
  }
  return out;
}

// Emits one object per overlay entry in overlay order; a deleted file is diffed against empty
// text.
nlohmann::json collect_diff_lines(const Overlay& entries, const SpecTree& base) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [path, content] : entries)
    out.push_back(
        {{"change", change_kind_name(base, path, content)},
         {"path", path},
         // The files' bytes need not be UTF-8; JSON text must be, so the diff is shown with
         // U+FFFD for what is not, as the tables show such text.
         {"unified", utf8::decode_lossy(unified_diff(path, base_or_empty(base, path),
                                                     content_or_empty(content)))}});
  return out;
}

}  // namespace ov::workcopy
