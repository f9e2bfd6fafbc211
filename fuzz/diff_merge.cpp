// The line diff and the three-way merge on texts cut from the input at NUL bytes (base, ours,
// theirs). The diff's operations cover both texts in order, rebuild the new text, join every
// run of changes, and (on small inputs) remove and insert no more lines than an LCS leaves; a
// merge in which one side is the base, or both sides are equal, gives the other side.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ov/commands/workcopy/line_diff.hpp"
#include "ov/commands/workcopy/merge3.hpp"
#include "property.hpp"

namespace {

using ov::workcopy::DiffKind;
using Lines = std::vector<std::string_view>;

// Fills the LCS table from the end using two rolling rows: row holds the suffixes from i+1 and
// next is built for i. This keeps memory to one row of b; next[b.size()] stays 0 as the base case.
// For a=[x,y] and b=[y,x] it gives 1.
std::size_t lcs_length(const Lines& a, const Lines& b) {
  std::vector<std::size_t> row(b.size() + 1, 0), next(b.size() + 1, 0);
  // `i-- > 0` counts down from size-1 to 0 without an unsigned wrap.
  for (std::size_t i = a.size(); i-- > 0;) {
    for (std::size_t j = b.size(); j-- > 0;)
      next[j] = a[i] == b[j] ? row[j + 1] + 1 : std::max(row[j], next[j + 1]);
    std::swap(row, next);
  }
  return row[0];
}

void check_diff(std::string_view old_text, std::string_view new_text) {
  const Lines old_lines = ov::workcopy::split_lines(old_text);
  const Lines new_lines = ov::workcopy::split_lines(new_text);
  const auto ops = ov::workcopy::diff_lines(old_lines, new_lines);
  // at_old and at_new mark where the next operation must begin; changed sums the lines removed and
  // inserted.
  std::size_t at_old = 0, at_new = 0, changed = 0;
  std::string rebuilt;
  bool last_changed = false, first = true;
  for (const auto& op : ops) {
    // Each operation starts where the last one ended, so the operations tile both texts with no
    // gap or overlap.
    fuzz::require(op.old_begin == at_old && op.new_begin == at_new && op.old_begin <= op.old_end &&
                      op.new_begin <= op.new_end && op.old_end <= old_lines.size() &&
                      op.new_end <= new_lines.size(),
                  "diff operations cover both texts in order");
    const std::size_t old_count = op.old_end - op.old_begin, new_count = op.new_end - op.new_begin;
    switch (op.kind) {
      case DiffKind::equal:
        fuzz::require(old_count == new_count && old_count > 0, "an equal run pairs lines");
        for (std::size_t i = 0; i < old_count; ++i)
          fuzz::require(old_lines[op.old_begin + i] == new_lines[op.new_begin + i],
                        "an equal run holds equal lines");
        break;
      case DiffKind::remove: fuzz::require(old_count > 0 && new_count == 0, "a removal removes"); break;
      case DiffKind::insert: fuzz::require(old_count == 0 && new_count > 0, "an insertion inserts"); break;
      // A replacement must touch lines on both sides; otherwise it should have been a removal or
      // an insertion.
      case DiffKind::replace: fuzz::require(old_count > 0 && new_count > 0, "a replacement replaces"); break;
    }
    const bool is_change = op.kind != DiffKind::equal;
    // Change and equal operations must alternate. A removal directly followed by an insertion, or
    // two adjacent equal runs, fails here.
    fuzz::require(first || is_change != last_changed, "runs of one kind are joined");
    first = false;
    last_changed = is_change;
    if (is_change) changed += old_count + new_count;
    // The new-side lines of every operation, equal runs included, are concatenated. This can equal
    // new_text byte for byte only if split_lines keeps each line's ending.
    for (std::size_t i = op.new_begin; i < op.new_end; ++i) rebuilt += new_lines[i];
    at_old = op.old_end;
    at_new = op.new_end;
  }
  fuzz::require(at_old == old_lines.size() && at_new == new_lines.size(), "diff operations cover both texts");
  fuzz::require(rebuilt == new_text, "the diff rebuilds the new text");
  // The quadratic LCS runs only up to 40,000 cells, for example 200 lines against 200.
  if (old_lines.size() * new_lines.size() <= 40'000) {
    // The fewest lines changed is old+new-2·LCS. For [x,y] against [y,z] the LCS is 1, giving 2 (x
    // removed, z inserted). A replacement counts its lines on both sides, so a one-for-one
    // replacement also counts 2.
    const std::size_t minimal = old_lines.size() + new_lines.size() - 2 * lcs_length(old_lines, new_lines);
    fuzz::require(changed == minimal, "the diff is minimal", [&] {
      return std::to_string(changed) + " lines changed, " + std::to_string(minimal) + " needed";
    });
  }
}

void check_merge(std::string_view base, std::string_view ours, std::string_view theirs) {
  // Each identity case must merge with no conflicts to exactly the expected side.
  const auto identity = [](std::string_view b, std::string_view o, std::string_view t,
                           std::string_view expected, const char* what) {
    const auto merged = ov::merge3::merge(b, o, t, "ours", "theirs");
    fuzz::require(merged.conflicts == 0 && merged.text == expected, what,
                  [&] { return std::string(expected) + "\n---\n" + merged.text; });
  };
  identity(base, ours, base, ours, "a merge with theirs unchanged gives ours");
  identity(base, base, theirs, theirs, "a merge with ours unchanged gives theirs");
  // The final merge of three unrelated texts is only run for crashes; its result is not checked.
  identity(base, ours, ours, ours, "a merge of equal sides gives that side");
  (void)ov::merge3::merge(base, ours, theirs, "ours", "theirs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = fuzz::text_of(data, size);
  std::string_view parts[3];
  // Cuts at each of the first three NULs. Missing parts are empty, so "a\0b" gives base "a", ours
  // "b" and theirs ""; anything after a third NUL is dropped.
  for (auto& part : parts) {
    const std::size_t cut = rest.find('\0');
    part = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }
  // The base and ours texts serve as the old and new texts of the diff.
  check_diff(parts[0], parts[1]);
  check_merge(parts[0], parts[1], parts[2]);
  return 0;
}
