#pragma once
// The one line diff behind the three-way merge, `diff` and `diff --stat`: a minimal edit script
// between two lists of lines, each maximal run of changes one operation.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace ov::workcopy {

// The lines of a text, each with its "\n"; a last piece without "\n" is a line when not empty.
std::vector<std::string_view> split_lines(std::string_view text);

enum class DiffKind : unsigned char { equal, remove, insert, replace };

// One run of the edit script: old lines [old_begin, old_end) become new [new_begin, new_end).
struct DiffOp {
  DiffKind kind;
  std::size_t old_begin, old_end, new_begin, new_end;

  bool operator==(const DiffOp&) const = default;
};

// The operations that turn `old_lines` into `new_lines` with the fewest removed and inserted
// lines (lines compared byte for byte, terminator included), in order, covering both lists.
std::vector<DiffOp> diff_lines(std::span<const std::string_view> old_lines,
                               std::span<const std::string_view> new_lines);

}  // namespace ov::workcopy
