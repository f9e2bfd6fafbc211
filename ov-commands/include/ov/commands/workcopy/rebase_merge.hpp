#pragma once
// The decision of a rebase per spec file: from the base snapshot, the working file and the
// latest revision's file, the new working content and whether it holds a conflict.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ov/commands/workcopy/working_copy.hpp"

namespace ov::workcopy {

struct RebaseResult {
  Overlay changes;                     // new content per path, or absent to delete the file
  std::vector<std::string> conflicts;  // paths now holding a conflict block, in path order
};

// The decision for one path from its base, working and latest contents (each possibly absent):
// the new content (absent: no file), whether it holds a conflict, and `touched` false for the
// rows that leave the path as it is (a file deleted in the working tree that stays deleted).
struct FileMerge {
  std::optional<std::string> content;
  bool conflict = false;
  bool touched = true;
};
FileMerge merge_file(const std::string& path, const std::string* base, const std::string* working,
                     const std::string* latest, std::int64_t revision);

// True when `text` holds a conflict block as a move writes one: a line "<<<<<<< working copy",
// a line "=======" after it and a line ">>>>>>> r{revision}" after that.
bool holds_conflict_block(std::string_view text);

// Decides every path of the three trees for the move onto `revision`.
RebaseResult rebase_merge_files(const SpecTree& base, const SpecTree& working,
                                const SpecTree& latest, std::int64_t revision);

}  // namespace ov::workcopy
