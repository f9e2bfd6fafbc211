#pragma once
// The three-way line merge of the rebase: changes made on one side are taken over; where both
// sides changed the same or neighbouring base lines differently, both are written between
// conflict markers.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ov::merge3 {

// One change of a text against the base: base lines [start, end) replaced by `lines`.
struct Hunk {
  std::size_t start = 0, end = 0;
  std::vector<std::string_view> lines;  // slices of the other text
};

struct MergeResult {
  std::string text;
  std::uint64_t conflicts = 0;  // the number of conflict blocks written
};

// Merges ours and theirs, both derived from base; the labels follow "<<<<<<< " and ">>>>>>> ".
MergeResult merge(std::string_view base, std::string_view ours, std::string_view theirs,
                  std::string_view ours_label, std::string_view theirs_label);

// The changes of `other` against `base`, ordered by start; touching hunks are joined.
std::vector<Hunk> diff_hunks(std::span<const std::string_view> base,
                             std::span<const std::string_view> other);

// The lines of base [start, end) with the hunks (ordered, inside the range) applied.
std::vector<std::string_view> apply_hunks(std::span<const std::string_view> base, std::size_t start,
                                          std::size_t end, std::span<const Hunk* const> hunks);

}  // namespace ov::merge3
