#include "ov/commands/workcopy/merge3.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "ov/commands/workcopy/line_diff.hpp"

namespace ov::merge3 {

namespace {

void ensure_line_end(std::string& out) {
  if (!out.empty() && out.back() != '\n') out.push_back('\n');
}

void append_lines(std::string& out, std::span<const std::string_view> lines) {
  for (const auto line : lines) out += line;
}

bool unterminated(std::string_view text) { return text.empty() || !text.ends_with('\n'); }

}  // namespace

std::vector<Hunk> diff_hunks(std::span<const std::string_view> base,
                             std::span<const std::string_view> other) {
  std::vector<Hunk> hunks;
  for (const auto& op : workcopy::diff_lines(base, other)) {
    if (op.kind == workcopy::DiffKind::equal) continue;
    if (!hunks.empty() && hunks.back().end == op.old_begin) {
      hunks.back().end = op.old_end;
      hunks.back().lines.insert(hunks.back().lines.end(), other.begin() + op.new_begin,
                                other.begin() + op.new_end);
      continue;
    }
    hunks.push_back(
        {op.old_begin, op.old_end, {other.begin() + op.new_begin, other.begin() + op.new_end}});
  }
  return hunks;
}

std::vector<std::string_view> apply_hunks(std::span<const std::string_view> base, std::size_t start,
                                          std::size_t end, std::span<const Hunk* const> hunks) {
  std::vector<std::string_view> out;
  std::size_t pos = start;
  for (const Hunk* h : hunks) {
    out.insert(out.end(), base.begin() + pos, base.begin() + h->start);
    out.insert(out.end(), h->lines.begin(), h->lines.end());
    pos = h->end;
  }
  out.insert(out.end(), base.begin() + pos, base.begin() + end);
  return out;
}

MergeResult merge(std::string_view base, std::string_view ours, std::string_view theirs,
                  std::string_view ours_label, std::string_view theirs_label) {
  if (ours == theirs || theirs == base) return {std::string(ours), 0};
  if (ours == base) return {std::string(theirs), 0};

  const auto b = workcopy::split_lines(base);
  const auto o_lines = workcopy::split_lines(ours);
  const auto t_lines = workcopy::split_lines(theirs);
  const auto o = diff_hunks(b, o_lines);
  const auto t = diff_hunks(b, t_lines);

  MergeResult result;
  std::string& out = result.text;
  std::size_t pos = 0, i = 0, k = 0;
  while (i < o.size() || k < t.size()) {
    const Hunk& picked = (i == o.size() || (k < t.size() && o[i].start > t[k].start)) ? t[k] : o[i];
    const std::size_t start = picked.start;
    std::size_t end = picked.end;
    std::vector<const Hunk*> ours_group, theirs_group;
    for (bool grew = true; grew;) {
      grew = false;
      while (i < o.size() && o[i].start <= end) {
        end = std::max(end, o[i].end);
        ours_group.push_back(&o[i++]);
        grew = true;
      }
      while (k < t.size() && t[k].start <= end) {
        end = std::max(end, t[k].end);
        theirs_group.push_back(&t[k++]);
        grew = true;
      }
    }
    append_lines(out, std::span(b).subspan(pos, start - pos));
    ensure_line_end(out);
    const auto a_side = apply_hunks(b, start, end, ours_group);
    const auto b_side = apply_hunks(b, start, end, theirs_group);
    if (theirs_group.empty() || a_side == b_side) {
      append_lines(out, a_side);
      ensure_line_end(out);
    } else if (ours_group.empty()) {
      append_lines(out, b_side);
      ensure_line_end(out);
    } else {
      out += fmt::format("<<<<<<< {}\n", ours_label);
      append_lines(out, a_side);
      ensure_line_end(out);
      out += "=======\n";
      append_lines(out, b_side);
      ensure_line_end(out);
      out += fmt::format(">>>>>>> {}\n", theirs_label);
      ++result.conflicts;
    }
    pos = end;
  }
  append_lines(out, std::span(b).subspan(pos));
  ensure_line_end(out);
  if (unterminated(base) && unterminated(ours) && unterminated(theirs) && !out.empty() &&
      out.back() == '\n' && result.conflicts == 0)
    out.pop_back();
  return result;
}

}  // namespace ov::merge3
